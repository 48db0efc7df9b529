// The --user-starts reader on any bytes for a small data set and a range of
// groups: what it accepts has one entry per case and number of groups, each
// in 0..k, and a k-means estimation from it succeeds.
#include <cstdint>

#include "cli/input/input_error.h"
#include "cli/sidefiles/start_files.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/start_strategy.h"
#include "model/case_membership.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/side_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  CFuzzInput in(bytes, size);
  const int32_t minGroups = in.Range(1, 3);
  const int32_t maxGroups = minGroups + in.Range(0, 3);
  const CDataSet& data = FuzzDataSet();
  std::vector<CUserStartCase> starts;
  try {
    starts = ReadUserStarts(WriteSideFile(in.Rest()), data, minGroups, maxGroups);
  } catch (const CInputError& e) {
    CheckRefusal(e);
    return 0;
  }
  if (starts.size() != static_cast<size_t>(data.NumCases())) Finding("not one start per case");
  for (const CUserStartCase& s : starts) {
    if (s.groups.size() != static_cast<size_t>(maxGroups - minGroups + 1)) Finding("not one group per k");
    for (size_t i = 0; i < s.groups.size(); ++i)
      if (s.groups[i] < 0 || s.groups[i] > minGroups + static_cast<int32_t>(i)) Finding("a start group out of range");
  }
  CheckUserStartEstimation(
      minGroups, maxGroups, orvane::SS_USER_CASE,
      [&](CKMeansEngineImpl& engine) {
        for (const CUserStartCase& s : starts)
          engine.AddUserStartCase(CCaseMembership(s.caseNumber, minGroups, maxGroups, s.groups));
      },
      "an accepted user starts file did not estimate");
  return 0;
}
