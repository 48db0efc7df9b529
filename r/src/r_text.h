#pragma once
// Text between R (UTF-8 strings) and the engines (wide strings).
#include <string>

#include "cli/input/utf8.h"  // ToUtf8, as zolv encodes text

// The wide string of UTF-8 text; a malformed sequence becomes U+FFFD.
std::wstring FromUtf8(const std::string& text);
