#pragma once
// Text between R (UTF-8 strings) and the engines (wide strings).
#include <string>

// UTF-8 of a wide string; a code point that is not a Unicode scalar value
// becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);
// The wide string of UTF-8 text; a malformed sequence becomes U+FFFD.
std::wstring FromUtf8(const std::string& text);
