#pragma once
// CStagedFiles: the result files of one run, which appear in their directory
// all together or not at all.
//
// Construction creates the target directory (and its missing parents) and a
// private staging directory inside it, made with mkdtemp (mode 0700, a name
// nobody can predict). Add writes each file there, refusing to follow or reuse
// anything already present. Commit first checks that every final name can be
// replaced, then moves the files into place one by one; when a move fails
// anyway, the files already moved are taken back and what was there before is
// restored. The destructor removes the staging directory, and, when nothing
// was committed, the directories that construction created.
//
// Typical use: construct before the estimation (so that an output directory
// that cannot be made is found at once), Add every file once the estimation
// has finished, then Commit.
#include <string>
#include <vector>

class CStagedFiles {
 public:
  // Raises CInputError when dir cannot be created or holds no room for the
  // staging directory (not writable, not a directory).
  explicit CStagedFiles(std::string dir);
  virtual ~CStagedFiles();
  CStagedFiles(const CStagedFiles&) = delete;
  CStagedFiles& operator=(const CStagedFiles&) = delete;

  const std::string& Dir() const { return dir_; }

  // Writes content as the staged file for dir/name. REQUIRES: name is a plain
  // file name, not added before, and Commit was not called. Raises
  // CInputError when the file cannot be written in full.
  void Add(const std::string& name, const std::string& content);
  // Moves every staged file to its final name, all or none: raises
  // CInputError, with every final name as it was before, when one of them is
  // a directory or a move fails.
  void Commit();

 protected:
  // Renames from to to with renameat2 flags (0, RENAME_NOREPLACE or
  // RENAME_EXCHANGE); answers 0 or the errno. A seam for tests that inject
  // failures.
  virtual int Rename(const std::string& from, const std::string& to, unsigned flags);

 private:
  struct CEntry {
    std::string name;
    std::string staged;  // in the staging directory
    std::string final;   // in dir
  };
  enum class EMove { kCreated, kExchanged, kBackedUp };
  struct CDone {
    const CEntry* entry;
    EMove how;
    std::string backup;  // kBackedUp: where the previous file waits
  };

  void RollBack(const std::vector<CDone>& done);

  std::string dir_;
  std::string staging_;                  // the private directory inside dir_
  std::vector<std::string> createdDirs_; // made by the constructor, outermost first
  std::vector<CEntry> entries_;
  bool committed_ = false;
};

// Refuses, before any work is done, an output directory that could not be
// made: an existing path that is not a directory, or a missing one whose
// nearest existing ancestor is not a directory. Raises CInputError.
void CheckOutputDirectory(const std::string& dir);
