// The --custom-ensemble reader on any bytes for a small data set: what it
// accepts has one row per case with a group in 1..groups for every solution,
// and the ensemble engine takes every row of it.
#include <cstdint>

#include "cli/sidefiles/custom_ensemble_file.h"
#include "cli/input/input_error.h"
#include "ensemble/ensemble_engine_impl.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/side_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  CFuzzInput in(bytes, size);
  // Each Range call takes two bytes, low byte first, so the two bounds use up four bytes before
  // Rest() hands the remainder to the reader. Bytes 4 and 0, for instance, give minGroups 1 + 4 %
  // 3 = 2. The upper bound can reach 6, one more than the five cases of the data set.
  const int32_t minGroups = in.Range(1, 3);
  const int32_t maxGroups = minGroups + in.Range(0, 3);
  const CDataSet& data = FuzzDataSet();
  CCustomEnsemble custom;
  try {
    custom = ReadCustomEnsemble(WriteSideFile(in.Rest()), data);
  } catch (const CInputError& e) {
    CheckRefusal(e);
    return 0;
  }
  if (custom.cases.size() != static_cast<size_t>(data.NumCases())) Finding("not one row per case");
  for (int32_t groups : custom.solutionGroups)
    if (groups < 1 || groups > data.NumCases()) Finding("a solution's groups out of range");
  CEnsembleEngineImpl engine;
  engine.SetThreadCount(1);
  data.FeedTo(engine);
  engine.SetParameters({.minGroups = minGroups,
                        .maxGroups = maxGroups,
                        .customEnsemble = true,
                        .randomSeed = 7,
                        .tabulateAllSolutions = true});
  // Solution s keeps its position in this copy, and the ids of each case row below are laid out in
  // the same order.
  TVector<int32_t> solutions(static_cast<int32_t>(custom.solutionGroups.size()));
  for (int32_t s = 0; s < solutions.Size(); ++s) solutions[s] = custom.solutionGroups[static_cast<size_t>(s)];
  engine.SetCustomEnsembleInfo(solutions);
  for (const CCustomEnsemble::CCaseRow& row : custom.cases) {
    if (row.ids.size() != custom.solutionGroups.size()) Finding("a row without one id per solution");
    TVector<int32_t> ids(static_cast<int32_t>(row.ids.size()));
    for (int32_t s = 0; s < ids.Size(); ++s) ids[s] = row.ids[static_cast<size_t>(s)];
    try {
      // The reader has already accepted this row, so an exception here means that reader and
      // engine disagree on what is valid.
      engine.AddCustomEnsembleCase(row.caseNumber, ids);
    } catch (const CBasicException&) {
      Finding("the engine refused a row that the reader accepted");
    }
  }
  std::wstring error;
  const int32_t status = engine.Estimate(nullptr, error);
  // Failure itself is tolerated, since the group range is drawn independently of the file; only a
  // negative status with no message is a finding.
  if (status < 0 && error.empty()) Finding("a failed estimation without a message");
  return 0;
}
