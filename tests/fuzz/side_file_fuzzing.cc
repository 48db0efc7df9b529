/*
 * Gives the fuzz targets a per-process scratch directory, a small fixed data set, and checks that
 * abort on a broken promise. The directory is made on first use, and both the data set and the
 * side files are written into it. Since Finding aborts, exit handlers do not run after a finding
 * and the directory then stays behind.
 */
#include "tests/fuzz/side_file_fuzzing.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kmeans/kmeans_engine_impl.h"

namespace {

// A directory of this process's own, removed at exit (the name is kept in a
// plain array, which outlives every destructor that runs at exit).
char scratchDir[] = "/tmp/orvane-fuzz.XXXXXX";

void RemoveScratchDir() {
  // The error code overload reports a failed removal here instead of throwing while the process
  // exits.
  std::error_code ignored;
  std::filesystem::remove_all(scratchDir, ignored);
}

std::string ScratchDir() {
  // The static initializer runs once per process. mkdtemp replaces the X's of scratchDir in place,
  // so the array holds the real name before the exit handler is registered.
  static const bool made = [] {
    if (mkdtemp(scratchDir) == nullptr) Finding("cannot make a scratch directory");
    std::atexit(RemoveScratchDir);
    return true;
  }();
  return made ? std::string(scratchDir) : std::string();
}

void WriteFile(const std::string& path, std::string_view text) {
  // Binary mode keeps the fuzzer's bytes unchanged, and truncation stops the tail of a longer
  // earlier input from surviving in a reused file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) Finding("cannot write a scratch file");
}

}  // namespace

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "fuzzer finding: %s\n", what);
  std::abort();
}

const CDataSet& FuzzDataSet() {
  static const CDataSet data = [] {
    const std::string path = ScratchDir() + "/data.csv";
    WriteFile(path, "case,a,b\n1,0,0\n2,1,1.5\n3,5,5\n4,6,6.5\n5,2,8\n");
    return CDataSet::Load(path, CDataSetOptions());
  }();
  return data;
}

// Successive calls reuse one file, so a path returned earlier then leads to the newest text.
std::string WriteSideFile(std::string_view text) { return WriteSideFile(text, "side.csv"); }

std::string WriteSideFile(std::string_view text, const std::string& name) {
  const std::string path = ScratchDir() + "/" + name;
  WriteFile(path, text);
  return path;
}

// Only builds the path; the directory is not created here.
std::string ResultDir() { return ScratchDir() + "/out"; }

void CheckRefusal(const std::exception& e) {
  // A message names the file, the place and at most short excerpts of the
  // fields at fault (zolv escapes control bytes when it prints one).
  if (std::strlen(e.what()) > 1000) {
    std::fprintf(stderr, "message: %.300s...\n", e.what());
    Finding("a refusal's message is not bounded");
  }
}

void CheckUserStartEstimation(int32_t minGroups, int32_t maxGroups, int32_t start,
                              const std::function<void(CKMeansEngineImpl&)>& addStarts, const char* what) {
  CKMeansEngineImpl engine;
  engine.SetThreadCount(1);
  FuzzDataSet().FeedTo(engine);
  engine.SetParameters({.minGroups = minGroups,
                        .maxGroups = maxGroups,
                        .numReplications = 2,
                        .maxIterations = 10,
                        .minGroupSize = 1,
                        .startStrategy = start,
                        .randomSeed = 7,
                        .tabulateAllSolutions = true});
  // The starts are added after the cases and parameters are in place and before the estimation
  // that uses them.
  addStarts(engine);
  std::wstring error;
  // Any nonzero status counts as a failure here, positive ones included.
  if (engine.Estimate(nullptr, error) != 0) Finding(what);
}
