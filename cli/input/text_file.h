#pragma once
// Reading a whole input file as a stream of chunks, so that every byte can be
// checked as it arrives: a device or a pipe that never ends stops at the
// first fault instead of filling memory, and Ctrl-C is answered between
// chunks.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The longest line (without its line break) of any input text: 1 MiB.
constexpr size_t kMaxLineBytes = 1 << 20;

// Reads path to its end, handing each chunk to check before it is kept (check
// raises to stop). A directory, a file that cannot be opened or read raise
// CInputError; a Ctrl-C raises CCancelledError("reading PATH").
std::string ReadTextFile(const std::string& path,
                         const std::function<void(std::string_view)>& check);
// The same into text (its contents replaced), which holds the bytes before
// each chunk while check looks at it. Chunks hold at most 64 KiB. A regular
// file's size is reserved up front.
void ReadTextFileInto(const std::string& path, std::string& text,
                      const std::function<void(std::string_view)>& check);

