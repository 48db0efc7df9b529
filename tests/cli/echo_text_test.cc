/*
 * Checks the two ways of making arbitrary text printable: Quoted adds quotes and cuts after 40
 * characters, whereas EscapeControls leaves length and newlines alone, so it suits whole messages.
 */
#include "cli/input/echo_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EchoText, QuotesAShortEscapedExcerpt) {
  const std::string forty(40, 'a');
  struct CExample {
    const char* name;
    std::string text;
    std::string shown;
  };
  // The limit counts characters: 39 a's and two \xC3\xA9 make 41 in 43 bytes, so one of the two
  // stays before the ellipsis. Literals are split, as in "\x9B" "31m", because a hex escape would
  // otherwise take the following digits too.
  const std::vector<CExample> cases = {
      {"plain", "abc", "\"abc\""},
      {"exactly the limit", forty, "\"" + forty + "\""},
      {"one beyond the limit", forty + "b", "\"" + forty + "\xE2\x80\xA6\""},
      {"characters, not bytes, are counted", std::string(39, 'a') + "\xC3\xA9\xC3\xA9",
       "\"" + std::string(39, 'a') + "\xC3\xA9\xE2\x80\xA6\""},
      {"escape sequence", "\x1b]0;title\x07", "\"\\x1B]0;title\\x07\""},
      {"tab, line ends and DEL", "a\tb\r\n\x7f", "\"a\\tb\\r\\n\\x7F\""},
      {"C1 control", "x\xC2\x9B" "31m", "\"x\\xC2\\x9B31m\""},
      {"malformed UTF-8", "\xC3(\xED\xA0\x80", "\"\\xC3(\\xED\\xA0\\x80\""},
      {"UTF-8 kept", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "\"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC\""},
  };
  for (const CExample& c : cases) EXPECT_EQ(Quoted(c.text), c.shown) << c.name;
}

TEST(EchoText, EscapesControlsButKeepsLineBreaksAndLength) {
  const std::string longText(100, 'z');
  EXPECT_EQ(EscapeControls("bad\x1b[2J value\nRun with --help"), "bad\\x1B[2J value\nRun with --help");
  EXPECT_EQ(EscapeControls(longText), longText);
}

}  // namespace
