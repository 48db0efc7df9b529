#include "cli/output/staged_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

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

// The target of the symbolic link name inside dirFd; empty when it is none.
std::string LinkTarget(int dirFd, const std::string& name) {
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(dirFd, name.c_str(), buffer, sizeof buffer);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// What the top-level link of a result file points to.
std::string OurTarget(const std::string& name) {
  return std::string(CStagedFiles::kCurrentLink) + "/" + name;
}

constexpr size_t kGenerationPrefix = 6;  // ".zolv-"
constexpr size_t kGenerationName = 12;   // ".zolv-" and six characters

bool IsGenerationName(const std::string& name) {
  if (name.size() != kGenerationName || name.compare(0, kGenerationPrefix, ".zolv-") != 0) return false;
  return std::all_of(name.begin() + kGenerationPrefix, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Makes a fresh generation directory inside dirFd (mode 0700, a name nobody
// can predict); answers its name or raises CInputError.
std::string MakeGeneration(int dirFd, const std::string& shown) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".zolv-";
    for (int i = 0; i < 6; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    if (mkdirat(dirFd, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST)
      throw CInputError(shown + ": cannot write into the output directory" + ErrorText(errno));
  }
  throw CInputError(shown + ": cannot write into the output directory (no free staging name)");
}

// Removes the generation directory name inside dirFd: its entries, then itself.
void RemoveGeneration(int dirFd, const std::string& name) {
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(listing)) {
    const std::string n = entry->d_name;
    if (n != "." && n != "..") entries.push_back(n);
  }
  for (const std::string& n : entries) unlinkat(fd, n.c_str(), 0);
  closedir(listing);
  unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

std::vector<std::string> Entries(int dirFd) {
  std::vector<std::string> entries;
  const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return entries;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return entries;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string n = entry->d_name;
    if (n != "." && n != "..") entries.push_back(n);
  }
  closedir(listing);
  return entries;
}

void SyncDirectory(int dirFd, const std::string& name) {
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

CStagedFiles::CStagedFiles(std::string dir, std::vector<std::string> knownNames)
    : dir_(std::move(dir)), knownNames_(std::move(knownNames)) {
  for (const fs::path& p : MissingDirectories(Normal(dir_), dir_)) {
    if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST)
      throw CInputError(dir_ + ": cannot create the output directory" + ErrorText(errno));
    createdDirs_.push_back(p.string());
  }
  try {
    dirFd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0)
      throw CInputError(dir_ + ": cannot write into the output directory" + ErrorText(errno));
    if (flock(dirFd_, LOCK_EX | LOCK_NB) != 0)
      throw CInputError("--out " + dir_ + ": another zolv run is writing into this directory" +
                        (errno == EWOULDBLOCK ? std::string("; let it finish or choose another --out")
                                              : ErrorText(errno)));
    staging_ = MakeGeneration(dirFd_, dir_);
  } catch (...) {
    if (dirFd_ >= 0) close(dirFd_);
    for (auto d = createdDirs_.rbegin(); d != createdDirs_.rend(); ++d) rmdir(d->c_str());
    throw;
  }
}

CStagedFiles::~CStagedFiles() {
  if (!committed_) {
    RemoveCreatedLinks();
    RemoveGeneration(dirFd_, staging_);
  }
  close(dirFd_);
  if (!committed_)
    for (auto d = createdDirs_.rbegin(); d != createdDirs_.rend(); ++d) rmdir(d->c_str());
}

void CStagedFiles::Add(const std::string& name, const std::string& content) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.compare(0, 6, ".zolv-") == 0)
    throw std::invalid_argument("not a plain file name: " + name);
  if (std::find(names_.begin(), names_.end(), name) != names_.end())
    throw std::invalid_argument("staged twice: " + name);
  const std::string final = (fs::path(dir_) / name).string();
  const std::string staged = staging_ + "/" + name;
  const int fd = openat(dirFd_, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw CInputError(final + ": cannot write the file" + ErrorText(errno));
  names_.push_back(name);
  const bool written = WriteAll(fd, content) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 || !written)
    throw CInputError(final + ": cannot write the file" + ErrorText(written ? errno : error));
}

int CStagedFiles::Rename(const std::string& from, const std::string& to, unsigned flags) {
  return renameat2(dirFd_, from.c_str(), dirFd_, to.c_str(), flags) == 0 ? 0 : errno;
}

void CStagedFiles::RemoveCreatedLinks() {
  // Only the links this run made, recognised by their inode.
  for (const auto& [name, inode] : createdLinks_) {
    struct stat info {};
    if (fstatat(dirFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode) &&
        info.st_ino == inode)
      unlinkat(dirFd_, name.c_str(), 0);
  }
  createdLinks_.clear();
}

void CStagedFiles::Commit(const std::function<void()>& beforeSwitch) {
  const auto fail = [&](const std::string& name, const std::string& why) {
    RemoveCreatedLinks();
    throw CInputError((fs::path(dir_) / name).string() + ": cannot write the file" + why +
                      "; no result file was changed");
  };
  // Every final name must be free, one of our links, or something that a
  // rename inside DIR may replace: not a directory, not on another file
  // system, and in a sticky directory (such as /tmp) not someone else's.
  struct stat dir {};
  if (fstat(dirFd_, &dir) != 0)
    throw CInputError(dir_ + ": cannot write into the output directory" + ErrorText(errno));
  const uid_t user = geteuid();
  std::vector<std::string> absent, regular, other;
  for (const std::string& name : knownNames_) {
    // A plain file of a known name that the new set lacks belongs to the set
    // in force: it is taken into it, so that the switch removes it.
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) continue;
    struct stat info {};
    if (fstatat(dirFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_dev == dir.st_dev &&
        !((dir.st_mode & S_ISVTX) != 0 && user != 0 && info.st_uid != user && dir.st_uid != user))
      regular.push_back(name);
  }
  for (const std::string& name : names_) {
    struct stat info {};
    if (fstatat(dirFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail(name, ErrorText(errno));
      absent.push_back(name);
      continue;
    }
    if (S_ISDIR(info.st_mode)) fail(name, " (a directory has that name)");
    if (info.st_dev != dir.st_dev) fail(name, " (it is a mount point of another file system)");
    if ((dir.st_mode & S_ISVTX) != 0 && user != 0 && info.st_uid != user && dir.st_uid != user)
      fail(name, " (another user's file in a sticky directory)");
    if (S_ISLNK(info.st_mode) && LinkTarget(dirFd_, name) == OurTarget(name)) continue;
    (S_ISREG(info.st_mode) ? regular : other).push_back(name);
  }

  // Points .zolv-current at the generation gen in one rename.
  int links = 0;
  const auto newLink = [&](const std::string& target) -> std::string {
    const std::string temp = ".zolv-new-" + staging_.substr(kGenerationPrefix) + "-" + std::to_string(links++);
    unlinkat(dirFd_, temp.c_str(), 0);
    return symlinkat(target.c_str(), dirFd_, temp.c_str()) == 0 ? temp : std::string();
  };
  const auto switchTo = [&](const std::string& gen) -> int {
    const std::string temp = newLink(gen);
    if (temp.empty()) return errno;
    const int error = Rename(temp, kCurrentLink, 0);
    if (error != 0) unlinkat(dirFd_, temp.c_str(), 0);
    return error;
  };

  // Plain files of a result name (an older zolv's, or put there by hand) are
  // the set in force: they join a generation by a hard link, and each name
  // becomes a link resolving to the same file, so that readers see no change
  // until the switch below.
  if (!regular.empty()) {
    std::string held = LinkTarget(dirFd_, kCurrentLink);
    struct stat heldInfo {};
    if (!IsGenerationName(held) || held == staging_ ||
        fstatat(dirFd_, held.c_str(), &heldInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(heldInfo.st_mode)) {
      held = MakeGeneration(dirFd_, dir_);
      if (const int error = switchTo(held)) fail(regular.front(), ErrorText(error));
    }
    for (const std::string& name : regular) {
      const std::string inHeld = held + "/" + name;
      unlinkat(dirFd_, inHeld.c_str(), 0);
      if (linkat(dirFd_, name.c_str(), dirFd_, inHeld.c_str(), 0) != 0) fail(name, ErrorText(errno));
      const std::string temp = newLink(OurTarget(name));
      if (temp.empty()) fail(name, ErrorText(errno));
      if (const int error = Rename(temp, name, 0)) {
        unlinkat(dirFd_, temp.c_str(), 0);
        fail(name, ErrorText(error));
      }
    }
  }
  // Anything else of a result name gives way to a link now; names not yet
  // present get theirs. Until the switch these links resolve to nothing, as
  // the names did.
  for (const std::string& name : other) {
    const std::string temp = newLink(OurTarget(name));
    if (temp.empty()) fail(name, ErrorText(errno));
    if (const int error = Rename(temp, name, 0)) {
      unlinkat(dirFd_, temp.c_str(), 0);
      fail(name, ErrorText(error));
    }
  }
  for (const std::string& name : absent) {
    if (symlinkat(OurTarget(name).c_str(), dirFd_, name.c_str()) != 0) fail(name, ErrorText(errno));
    struct stat info {};
    if (fstatat(dirFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      createdLinks_.emplace_back(name, info.st_ino);
  }
  SyncDirectory(dirFd_, staging_);
  fsync(dirFd_);

  if (beforeSwitch) {
    try {
      beforeSwitch();
    } catch (...) {
      RemoveCreatedLinks();
      throw;
    }
  }
  if (const int error = switchTo(staging_)) fail(kCurrentLink, ErrorText(error));
  committed_ = true;

  // The new set is in force; what it no longer holds goes, with the previous
  // generation and whatever killed runs left behind (the lock keeps every
  // other run out, so no generation but ours is in use).
  for (const std::string& name : Entries(dirFd_)) {
    if (name == staging_) continue;
    if (IsGenerationName(name)) {
      RemoveGeneration(dirFd_, name);
    } else if (name.compare(0, 10, ".zolv-new-") == 0) {
      unlinkat(dirFd_, name.c_str(), 0);
    } else if (std::find(names_.begin(), names_.end(), name) == names_.end() &&
               LinkTarget(dirFd_, name) == OurTarget(name)) {
      unlinkat(dirFd_, name.c_str(), 0);
    }
  }
  fsync(dirFd_);
  flock(dirFd_, LOCK_UN);
}

void CheckOutputDirectory(const std::string& dir) { MissingDirectories(Normal(dir), dir); }
