#include "cli/input/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/session/cancel_signal.h"
#include "cli/input/file_descriptor.h"
#include "cli/input/input_error.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

}  // namespace

std::string ReadTextFile(const std::string& path,
                         const std::function<void(std::string_view)>& check) {
  std::string text;
  ReadTextFileInto(path, text, check);
  return text;
}

void ReadTextFileInto(const std::string& path, std::string& text,
                      const std::function<void(std::string_view)>& check) {
  // A directory opens as a stream that reads nothing: name it instead of
  // calling it empty.
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    throw CInputError(path + ": is a directory, not a file");
  const CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw CInputError(path + ": cannot open the file");
  text.clear();
  struct stat status {};
  if (fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    try {
      text.reserve(static_cast<size_t>(status.st_size));
    } catch (const std::exception&) {
      // Too large to hold: the reading finds out at the fault or the limit
      // it meets first, as for a stream.
    }
  }
  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    const ssize_t n = read(fd.Get(), chunk.data(), chunk.size());
    const int readError = errno;
    if (CancelRequested()) throw CCancelledError("reading " + path);
    if (n < 0 && readError == EINTR) continue;
    if (n < 0) throw CInputError(path + ": cannot read the file (" + std::strerror(readError) + ")");
    if (n == 0) return;
    const std::string_view piece(chunk.data(), static_cast<size_t>(n));
    check(piece);
    text.append(piece);
  }
}
