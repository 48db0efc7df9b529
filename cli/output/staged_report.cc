/*
 * Opens the report stream on a temporary file beside the target, or directly on a target that
 * exists and is not a regular file. Finish then flushes and closes it, and Commit renames it into
 * place. An empty staged_ marks the direct case, for which syncing, renaming and unlinking are
 * skipped.
 */
#include "cli/output/staged_report.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "cli/input/input_error.h"

namespace {

std::string CannotWrite(const std::string& shown, int error) {
  return shown + ": cannot write the report (" + std::strerror(error) + ")";
}

}  // namespace

CStagedReport::CStagedReport(const std::string& path) : shown_(path), final_(path) {
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) throw CInputError(CannotWrite(shown_, errno));
    return;
  }
  struct stat link {};
  if (exists && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) final_ = resolved;
  }
  const std::filesystem::path target(final_);
  // A rename cannot cross file systems, hence the target's own directory: out/r.html gives
  // out/.r.html.zolv-XXXXXX, whose X's mkostemp replaces in place.
  std::string name = ".";
  name.append(target.filename().string()).append(".zolv-XXXXXX");
  std::string pattern = (target.parent_path() / name).string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw CInputError(CannotWrite(shown_, errno));
  staged_ = pattern;
  // The mode a newly created file would get, or the one the report had.
  mode_t mode = 0;
  if (exists) {
    mode = info.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    close(fd);
    unlink(staged_.c_str());
    throw CInputError(CannotWrite(shown_, error));
  }
}

CStagedReport::~CStagedReport() {
  if (!finished_ && stream_ != nullptr) std::fclose(stream_);
  if (!committed_ && !staged_.empty()) unlink(staged_.c_str());
}

void CStagedReport::Finish() {
  if (finished_) return;
  // Set before any step can fail, so that the destructor never closes the stream again.
  finished_ = true;
  bool written = std::fflush(stream_) == 0;
  int error = errno;
  if (written && !staged_.empty() && fsync(fileno(stream_)) != 0) {
    written = false;
    error = errno;
  }
  // Closes even after a failed flush or sync, but keeps the first error as the one reported.
  if (std::fclose(stream_) != 0 && written) {
    written = false;
    error = errno;
  }
  stream_ = nullptr;
  if (!written) throw CInputError(CannotWrite(shown_, error));
}

void CStagedReport::Commit() {
  Finish();
  if (!staged_.empty() && rename(staged_.c_str(), final_.c_str()) != 0)
    throw CInputError(CannotWrite(shown_, errno));
  committed_ = true;
}
