#include "cli/staged_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/input_error.h"

namespace fs = std::filesystem;

CStagedFiles::CStagedFiles(std::string dir) : dir_(std::move(dir)) {
  std::error_code error;
  fs::create_directories(dir_, error);
  if (error || !fs::is_directory(dir_))
    throw CInputError(dir_ + ": cannot create the output directory" +
                      (error ? " (" + error.message() + ")" : std::string()));
}

CStagedFiles::~CStagedFiles() {
  for (const auto& [temporary, final] : staged_) std::remove(temporary.c_str());
}

void CStagedFiles::Add(const std::string& name, const std::string& content) {
  const std::string final = (fs::path(dir_) / name).string();
  const std::string temporary =
      (fs::path(dir_) / ("." + name + ".tmp" + std::to_string(getpid()))).string();
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr)
    throw CInputError(final + ": cannot write the file (" + std::strerror(errno) + ")");
  staged_.emplace_back(temporary, final);
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  const int savedErrno = errno;
  if (std::fclose(file) != 0 || !written || !flushed)
    throw CInputError(final + ": cannot write the file (" + std::strerror(savedErrno) + ")");
}

void CStagedFiles::Commit() {
  for (const auto& [temporary, final] : staged_)
    if (std::rename(temporary.c_str(), final.c_str()) != 0)
      throw CInputError(final + ": cannot write the file (" + std::strerror(errno) + ")");
  staged_.clear();
}

void CheckOutputDirectory(const std::string& dir) {
  std::error_code error;
  if (fs::exists(dir, error) && !fs::is_directory(dir, error))
    throw CInputError("--out " + dir + ": the path exists and is not a directory");
}
