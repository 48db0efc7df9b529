/*
 * Shortens line numbers for messages: 1 to 7 give "1, 2, 3, 4, 5, ...", none gives empty text.
 */
#include "cli/input/line_list.h"

std::string LineList(const std::vector<int>& lines) {
  constexpr size_t kShown = 5;
  std::string text;
  for (size_t i = 0; i < lines.size() && i < kShown; ++i)
    text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  if (lines.size() > kShown) text += ", ...";
  return text;
}
