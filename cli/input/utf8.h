#pragma once
// Conversion between the engines' wide text and the UTF-8 bytes that files
// and terminals carry. Independent of the process locale.
#include <optional>
#include <string>
#include <string_view>

// Encodes every code point of text as UTF-8; a value that is no Unicode
// scalar (a surrogate, or above U+10FFFF) becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

// Decodes UTF-8 bytes; answers nothing when bytes is not well-formed UTF-8
// (overlong forms, surrogates and truncated sequences included).
std::optional<std::wstring> FromUtf8(std::string_view bytes);
