#pragma once
// CStagedFiles: the result files of one run, which replace the previous set
// in their directory in one atomic step.
//
// Layout of an output directory DIR:
//   DIR/.zolv-XXXXXX/          the files of one run (a generation; mkdtemp, 0700)
//   DIR/.zolv-current          symbolic link to the generation in force
//   DIR/<name>                 symbolic link to .zolv-current/<name>
// Construction creates DIR (and its missing parents), opens it, takes an
// exclusive lock on it (flock on the directory: a second run into DIR is
// refused at once) and makes a fresh generation. Add writes each file there.
// Commit makes the top-level links (absent names only, which resolve to
// nothing until the switch) and then switches .zolv-current to the new
// generation with one rename: every reader sees all the old files or all the
// new ones, also after a crash at any point. Names of the previous set that the
// new one lacks are then removed, with the previous generation and what killed
// runs left behind. Every operation goes through the directory's descriptor,
// so that a DIR moved away during the run still gets its files and loses its
// staging directory.
//
// Typical use: construct before the estimation (so that an output directory
// that cannot be made, or is in use, is found at once), Add every file once the
// estimation has finished, then Commit.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class CStagedFiles {
 public:
  // Raises CInputError when dir cannot be created, is locked by another run,
  // or holds no room for the staging directory (not writable, not a directory).
  // knownNames: every name a run may write. Plain files of those names (left
  // by an older zolv) count as the set in force, and go when the new set
  // lacks them; other plain files are left alone.
  explicit CStagedFiles(std::string dir, std::vector<std::string> knownNames = {});
  virtual ~CStagedFiles();
  CStagedFiles(const CStagedFiles&) = delete;
  CStagedFiles& operator=(const CStagedFiles&) = delete;

  const std::string& Dir() const { return dir_; }

  // Writes content as the staged file for dir/name. REQUIRES: name is a plain
  // file name, not added before, and Commit was not called. Raises
  // CInputError when the file cannot be written in full.
  void Add(const std::string& name, const std::string& content);
  // Puts the staged set in force, all or none: raises CInputError, with DIR
  // showing the previous set, when a final name is a directory or a step
  // fails. Releases the lock. beforeSwitch, when given, runs just before the switch; whatever it
  // raises leaves the previous set in force and propagates (a late Ctrl-C).
  void Commit(const std::function<void()>& beforeSwitch = nullptr);

  // The name of the link to the generation in force.
  static constexpr const char* kCurrentLink = ".zolv-current";

 protected:
  // Renames from to to inside the directory with renameat2 flags (0 or
  // RENAME_NOREPLACE); answers 0 or the errno. Every change that a reader can
  // see goes through here: a seam for tests that inject failures or kills.
  virtual int Rename(const std::string& from, const std::string& to, unsigned flags);

 private:
  void RemoveCreatedLinks();

  std::string dir_;
  int dirFd_ = -1;                       // DIR, locked
  std::string staging_;                  // the new generation's name inside DIR
  std::vector<std::string> createdDirs_; // made by the constructor, outermost first
  std::vector<std::string> names_;       // added, in order
  std::vector<std::string> knownNames_;
  std::vector<std::pair<std::string, ino_t>> createdLinks_;  // top-level links made by Commit
  bool committed_ = false;
};

// Refuses, before any work is done, an output directory that could not be
// made: an existing path that is not a directory, or a missing one whose
// nearest existing ancestor is not a directory. Raises CInputError.
void CheckOutputDirectory(const std::string& dir);
