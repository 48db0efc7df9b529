#pragma once
// CStagedFiles: output files that appear completely or not at all. Each file
// is first written under a temporary name in its directory; Commit renames
// them all into place. Files not committed are removed on destruction.
#include <string>
#include <utility>
#include <vector>

class CStagedFiles {
 public:
  // dir is created (with its parents) when it does not exist yet.
  explicit CStagedFiles(std::string dir);
  ~CStagedFiles();
  CStagedFiles(const CStagedFiles&) = delete;
  CStagedFiles& operator=(const CStagedFiles&) = delete;

  // Writes content to a temporary file for dir/name. Raises CInputError when
  // the directory or the file cannot be written.
  void Add(const std::string& name, const std::string& content);
  // Renames every staged file to its final name.
  void Commit();

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::string>> staged_;  // temporary, final
};

// Refuses, before any work is done, an output directory that cannot be one:
// an existing path that is not a directory. Raises CInputError.
void CheckOutputDirectory(const std::string& dir);
