/*
 * Writes a whole string to standard output and turns a short write or a failed flush into an
 * exception.
 */
#include "cli/session/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/input/input_error.h"

void WriteStandardOutput(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    // Saved first, because the calls below may change errno.
    const int error = errno;
    std::clearerr(stdout);
    throw CInputError(std::string("standard output: cannot write") +
                      (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()));
  }
}
