// zolv's command line on any arguments (the bytes cut at NUL bytes): the
// parser answers help (nothing), options that keep every documented range and
// rule, or an input error; nothing else escapes it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/input/input_error.h"
#include "cli/session/options.h"
#include "tests/fuzz/side_file_fuzzing.h"

namespace {

void CheckOptions(const COptions& o) {
  if (o.dataFile.empty()) Finding("no data file");
  if (o.command == ECommand::kAssign) {
    if (o.modelFile.empty()) Finding("assign without a model");
    if (o.assignGroups < 0 || o.assignGroups > 100000) Finding("--k out of range");
    // An assign command is held only to the checks above; the group range, k-means and separator
    // rules below are not applied to it.
    return;
  }
  if (o.minGroups < 1 || o.maxGroups < o.minGroups || o.maxGroups > 100000) Finding("a group range out of order");
  if (o.threads < 0 || o.threads > 1024) Finding("--threads out of range");
  if (o.replications < 1 || o.iterations < 1 || o.minGroupSize < 0) Finding("a k-means count out of range");
  // Written as a negated acceptance so that NaN, which fails both comparisons, is caught too. 0
  // and 1.5 pass, while 0.5 and infinity are findings.
  if (!(o.outlierDistance == 0.0 || (o.outlierDistance >= 1.0 && std::isfinite(o.outlierDistance))))
    Finding("an outlier distance out of range");
  if (o.data.separator == o.data.decimal) Finding("the separator is the decimal mark");
  if (o.command == ECommand::kEnsemble) {
    if (o.minGroups < 2) Finding("an ensemble of one group");
    // The two emptiness tests are equal exactly when both sources are given or neither is, so an
    // ensemble must have one and only one.
    if (o.runs.empty() == o.customEnsemble.empty()) Finding("neither or both of runs and a custom ensemble");
    for (const CEnsembleRunOption& run : o.runs)
      if (run.groups < 1 || run.groups > 100000) Finding("a base run's groups out of range");
  }
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Help and version go to standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) Finding("cannot silence standard output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<std::string> args = {"zolv"};
  std::string arg;
  // The limit of 64 counts the program name, and bytes beyond it are ignored.
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (bytes[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(bytes[i]);
    }
  }
  // Adds the text after the last NUL even when it is empty: no bytes at all still give one empty
  // argument after "zolv".
  if (args.size() < 64) args.push_back(arg);
  // These pointers refer into the strings of args, so they are taken only once args has stopped
  // growing.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    const std::optional<COptions> options = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (options) CheckOptions(*options);
  } catch (const CInputError&) {
  }
  // Clears the stream's error state so that a failed write during one input does not carry over to
  // the next.
  std::clearerr(stdout);
  return 0;
}
