/*
 * Stops a run, by throwing CInputError, when its report or result files could not be written or
 * would replace one of its inputs. CheckRunPaths first collects the identities of the inputs it
 * can find, then holds the report and after it each result name in the output directory against
 * that list. The report is also kept apart from the result files themselves.
 */
#include "cli/output/run_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "cli/input/input_error.h"
#include "cli/output/result_files.h"
#include "cli/output/staged_files.h"

namespace fs = std::filesystem;

namespace {

// An inode number is unique only within its device, so two files are the same only when both
// members agree.
struct CFileId {
  dev_t device;
  ino_t inode;
  bool operator==(const CFileId&) const = default;
};

// The identity of the file at path (links followed), or nothing when there is none.
std::optional<CFileId> Identify(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return CFileId{info.st_dev, info.st_ino};
}

// A bare "report.txt" has an empty parent path, which stat and access could not use; it becomes
// ".", while "out/report.txt" gives "out".
std::string Parent(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

using CInputs = std::vector<std::pair<std::string, CFileId>>;  // name as given, identity

void CheckNotAnInput(const CInputs& inputs, const std::optional<CFileId>& id,
                     const std::string& what) {
  // A target without an identity has no file there that could be overwritten.
  if (!id) return;
  for (const auto& [name, input] : inputs)
    if (input == *id) throw CInputError(what + " is the input file " + name + ": it would be overwritten");
}

void CheckReport(const COptions& o, const CInputs& inputs) {
  const std::string& report = o.reportFile;
  const std::string shown = "--report " + report;
  struct stat info {};
  if (stat(report.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw CInputError(shown + ": is a directory, not a file");
    CheckNotAnInput(inputs, CFileId{info.st_dev, info.st_ino}, shown);
    if (access(report.c_str(), W_OK) != 0)
      throw CInputError(shown + ": cannot write the report (" + std::strerror(errno) + ")");
    // A regular file is replaced by one written beside it.
    if (S_ISREG(info.st_mode) && access(Parent(report).c_str(), W_OK | X_OK) != 0)
      throw CInputError(shown + ": cannot write the report (" + std::strerror(errno) + ")");
  } else {
    // Only ENOENT lets the check go on, as the report may still be created. It is also the error
    // for a missing directory, which the test of the parent below tells apart.
    if (errno != ENOENT)
      throw CInputError(shown + ": cannot write the report (" + std::strerror(errno) + ")");
    const std::string parent = Parent(report);
    struct stat dir {};
    if (stat(parent.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
      throw CInputError(shown + ": the directory " + parent + " does not exist");
    // Creating a file needs both write and search permission on its directory.
    if (access(parent.c_str(), W_OK | X_OK) != 0)
      throw CInputError(shown + ": cannot write the report (" + std::strerror(errno) + ")");
  }
  if (o.outDir.empty()) return;
  // The report must not be one of the result files either.
  const std::optional<CFileId> reportParent = Identify(Parent(report));
  // An output directory that does not exist yet has no identity, and the loop then finds no clash:
  // the report's parent exists by now, so it is a different directory. The names are compared as
  // text, because the result file need not exist yet.
  const std::optional<CFileId> outDir = Identify(o.outDir);
  const std::string base = fs::path(report).filename().string();
  for (const std::string& name : kResultFileNames)
    if (outDir && reportParent == outDir && base == name)
      throw CInputError(shown + " is the result file " + name + " of --out " + o.outDir);
}

}  // namespace

void CheckRunPaths(const COptions& o) {
  CInputs inputs;
  // Options left empty, and inputs that stat cannot find, add nothing to the list.
  for (const std::string* path : {&o.dataFile, &o.userStarts, &o.userMeans, &o.customEnsemble, &o.modelFile})
    if (!path->empty())
      if (const std::optional<CFileId> id = Identify(*path)) inputs.emplace_back(*path, *id);

  if (!o.reportFile.empty()) CheckReport(o, inputs);
  if (o.outDir.empty()) return;
  CheckOutputDirectory(o.outDir);
  for (const std::string& name : kResultFileNames)
    CheckNotAnInput(inputs, Identify((fs::path(o.outDir) / name).string()),
                    "--out " + o.outDir + ": " + name);
}
