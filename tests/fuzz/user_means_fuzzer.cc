// The --user-means reader on any bytes for a small data set and a range of
// groups: what it accepts has k finite means per number of groups, one value
// per variable, and a k-means estimation from them succeeds.
#include <cmath>
#include <cstdint>

#include "cli/input/input_error.h"
#include "cli/sidefiles/start_files.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/start_strategy.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/side_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  CFuzzInput in(bytes, size);
  const int32_t minGroups = in.Range(1, 3);
  const int32_t maxGroups = minGroups + in.Range(0, 3);
  const CDataSet& data = FuzzDataSet();
  std::vector<TVector<CCase>> means;
  try {
    means = ReadUserMeans(WriteSideFile(in.Rest()), data, minGroups, maxGroups);
  } catch (const CInputError& e) {
    CheckRefusal(e);
    return 0;
  }
  if (means.size() != static_cast<size_t>(maxGroups - minGroups + 1)) Finding("not one entry per k");
  for (size_t i = 0; i < means.size(); ++i) {
    if (means[i].Size() != minGroups + static_cast<int32_t>(i)) Finding("not k means for k groups");
    for (int32_t g = 0; g < means[i].Size(); ++g) {
      if (means[i][g].NumVariables() != data.NumVariables()) Finding("not one mean per variable");
      for (int32_t v = 0; v < means[i][g].NumVariables(); ++v)
        if (!std::isfinite(means[i][g].Variables()[v])) Finding("a mean that is not finite");
    }
  }
  CheckUserStartEstimation(
      minGroups, maxGroups, orvane::SS_USER_MEAN,
      [&](CKMeansEngineImpl& engine) {
        for (size_t i = 0; i < means.size(); ++i)
          engine.AddUserGroupMeans(minGroups + static_cast<int32_t>(i), means[i]);
      },
      "an accepted user means file did not estimate");
  return 0;
}
