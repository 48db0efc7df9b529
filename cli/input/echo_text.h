#pragma once
// Text from files and the command line as zolv shows it in its messages:
// never more than a short excerpt, and nothing a terminal would act on.
#include <cstddef>
#include <string>
#include <string_view>

// The longest excerpt of a field that a message shows, in characters.
constexpr size_t kEchoedCharacters = 40;

// text in double quotes for a message: at most kEchoedCharacters characters,
// then "…"; control characters (C0, DEL, C1) and bytes that are not UTF-8
// written as \xNN (\t, \n and \r as such).
std::string Quoted(std::string_view text);
// The same excerpt without the quotes.
std::string Excerpt(std::string_view text);

// text with every control character but the line break, and every byte that
// is not UTF-8, written as Quoted writes them; nothing is cut.
std::string EscapeControls(std::string_view text);
