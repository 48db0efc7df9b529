#pragma once
// The input lines a message names, as a short list.
#include <string>
#include <vector>

// The first five line numbers joined by ", ", then ", ..." when there are more.
std::string LineList(const std::vector<int>& lines);
