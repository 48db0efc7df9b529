#include "cli/output/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "cli/input/input_error.h"

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// The missing directories of path, outermost first; the first existing
// ancestor must be a directory.
std::vector<fs::path> MissingDirectories(const fs::path& path, const std::string& shown) {
  std::vector<fs::path> missing;
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    struct stat info {};
    if (stat(p.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode))
        throw CInputError("--out " + shown + ": " +
                          (p == path ? std::string("the path exists and is not a directory")
                                     : p.string() + " is not a directory"));
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR)
      throw CInputError("--out " + shown + ": cannot create the output directory" +
                        ErrorText(errno));
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  return missing;
}

// dir without a trailing separator, so that its parents are its ancestors.
fs::path Normal(const std::string& dir) {
  fs::path path = fs::path(dir).lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

CStagedFiles::CStagedFiles(std::string dir) : dir_(std::move(dir)) {
  for (const fs::path& p : MissingDirectories(Normal(dir_), dir_)) {
    if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST)
      throw CInputError(dir_ + ": cannot create the output directory" + ErrorText(errno));
    createdDirs_.push_back(p.string());
  }
  std::string pattern = (fs::path(dir_) / ".zolv-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    const int error = errno;
    for (auto d = createdDirs_.rbegin(); d != createdDirs_.rend(); ++d) rmdir(d->c_str());
    throw CInputError(dir_ + ": cannot write into the output directory" + ErrorText(error));
  }
  staging_ = pattern;
}

CStagedFiles::~CStagedFiles() {
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
  if (!committed_)
    for (auto d = createdDirs_.rbegin(); d != createdDirs_.rend(); ++d) rmdir(d->c_str());
}

void CStagedFiles::Add(const std::string& name, const std::string& content) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    throw std::invalid_argument("not a plain file name: " + name);
  for (const CEntry& entry : entries_)
    if (entry.name == name) throw std::invalid_argument("staged twice: " + name);
  CEntry entry{name, (fs::path(staging_) / name).string(), (fs::path(dir_) / name).string()};
  const int fd =
      open(entry.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw CInputError(entry.final + ": cannot write the file" + ErrorText(errno));
  entries_.push_back(entry);
  const bool written = WriteAll(fd, content) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 || !written)
    throw CInputError(entry.final + ": cannot write the file" + ErrorText(written ? errno : error));
}

int CStagedFiles::Rename(const std::string& from, const std::string& to, unsigned flags) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

void CStagedFiles::Commit() {
  // Every final name must be free or hold something that a rename from the
  // staging directory may replace: not a directory, not on another file
  // system, and in a sticky directory (such as /tmp) not someone else's.
  struct stat staging {}, dir {};
  if (stat(staging_.c_str(), &staging) != 0 || stat(dir_.c_str(), &dir) != 0)
    throw CInputError(dir_ + ": cannot write into the output directory" + ErrorText(errno));
  const uid_t user = geteuid();
  std::vector<bool> exists(entries_.size(), false);
  for (size_t i = 0; i < entries_.size(); ++i) {
    struct stat info {};
    if (lstat(entries_[i].final.c_str(), &info) == 0) {
      const std::string cannot = entries_[i].final + ": cannot write the file ";
      if (S_ISDIR(info.st_mode)) throw CInputError(cannot + "(a directory has that name)");
      if (info.st_dev != staging.st_dev)
        throw CInputError(cannot + "(it is a mount point of another file system)");
      if ((dir.st_mode & S_ISVTX) != 0 && user != 0 && info.st_uid != user && dir.st_uid != user)
        throw CInputError(cannot + "(another user's file in a sticky directory)");
      exists[i] = true;
    } else if (errno != ENOENT) {
      throw CInputError(entries_[i].final + ": cannot write the file" + ErrorText(errno));
    }
  }

  std::vector<CDone> done;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const CEntry& entry = entries_[i];
    int error = 0;
    if (!exists[i]) {
      error = Rename(entry.staged, entry.final, RENAME_NOREPLACE);
      if (error == EINVAL) error = Rename(entry.staged, entry.final, 0);  // no flag support
      if (error == 0) done.push_back({&entry, EMove::kCreated, {}});
    } else {
      // An exchange leaves the previous file in the staging directory, from
      // where a roll-back can exchange it back.
      error = Rename(entry.staged, entry.final, RENAME_EXCHANGE);
      if (error == 0) {
        done.push_back({&entry, EMove::kExchanged, {}});
      } else if (error == EINVAL) {  // a file system without exchange: set the old file aside
        const std::string backup = entry.staged + ".previous";
        error = Rename(entry.final, backup, 0);
        if (error == 0) {
          error = Rename(entry.staged, entry.final, 0);
          if (error == 0)
            done.push_back({&entry, EMove::kBackedUp, backup});
          else
            Rename(backup, entry.final, 0);
        }
      }
    }
    if (error != 0) {
      RollBack(done);
      throw CInputError(entry.final + ": cannot write the file" + ErrorText(error) +
                        "; no result file was changed");
    }
  }
  committed_ = true;
  const int dirFd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

void CStagedFiles::RollBack(const std::vector<CDone>& done) {
  for (auto d = done.rbegin(); d != done.rend(); ++d) {
    switch (d->how) {
      case EMove::kCreated: Rename(d->entry->final, d->entry->staged, 0); break;
      case EMove::kExchanged: Rename(d->entry->staged, d->entry->final, RENAME_EXCHANGE); break;
      case EMove::kBackedUp: Rename(d->backup, d->entry->final, 0); break;
    }
  }
}

void CheckOutputDirectory(const std::string& dir) { MissingDirectories(Normal(dir), dir); }
