/*
 * Checks conversion between wide strings and UTF-8 in both directions: encoding replaces an
 * invalid code point with U+FFFD, while decoding returns no value for malformed input.
 */
#include "cli/input/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, EncodesEveryLengthAndReplacesNonScalars) {
  EXPECT_EQ(ToUtf8(L"a"), "a");
  EXPECT_EQ(ToUtf8(L"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(ToUtf8(L"\u20ac"), "\xE2\x82\xAC");
  EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0x1F600))), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(Utf8, DecodesWellFormedTextAndRefusesTheRest) {
  EXPECT_EQ(FromUtf8("x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            std::wstring(L"x\u00e9\u20ac") + static_cast<wchar_t>(0x1F600));
  // In order: two truncated sequences, a stray continuation byte, an overlong slash, a surrogate,
  // a value above 0x10FFFF, a bad second byte and 0xFF.
  for (const char* bad : {"\xC3", "\xE2\x82", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xC3\x28", "\xFF"})
    EXPECT_FALSE(FromUtf8(bad).has_value()) << bad;
}

}  // namespace
