// The model.json reader on any bytes, then the means it would start a
// k-means run from: a refusal is an input error naming the file, with a
// bounded message; an accepted model is whole (one centre and one positive,
// finite scale per variable, solutions in ascending k with k sizes and k rows
// of means), and the user means made from it are finite.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cli/input/input_error.h"
#include "cli/output/model_file.h"
#include "tests/fuzz/side_file_fuzzing.h"

namespace {

void CheckModel(const CModel& model) {
  const size_t variables = model.variables.size();
  if (variables == 0) Finding("a model without variables");
  if (model.preparation.center.size() != variables || model.preparation.scale.size() != variables)
    Finding("not one centre and scale per variable");
  for (size_t v = 0; v < variables; ++v)
    if (!std::isfinite(model.preparation.center[v]) || !(model.preparation.scale[v] > 0.0) ||
        !std::isfinite(model.preparation.scale[v]))
      Finding("an unusable centre or scale");
  if (model.solutions.empty()) Finding("a model without solutions");
  int32_t previous = 0;
  for (const CModel::CSolution& s : model.solutions) {
    if (s.k <= previous || s.k > 100000) Finding("solutions out of order or range");
    previous = s.k;
    if (s.sizes.size() != static_cast<size_t>(s.k) || s.means.size() != static_cast<size_t>(s.k))
      Finding("not k sizes and k rows of means");
    for (const std::vector<double>& row : s.means)
      if (row.size() != variables) Finding("a row of means not one per variable");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string path = WriteSideFile(std::string_view(reinterpret_cast<const char*>(bytes), size));
  CModel model;
  try {
    model = ReadModel(path);
  } catch (const CInputError& e) {
    CheckRefusal(e);
    if (std::strncmp(e.what(), path.c_str(), path.size()) != 0) Finding("a refusal that does not name the file");
    return 0;
  }
  CheckModel(model);
  // The data set has the variables a and b: a model of those starts k-means.
  try {
    for (const TVector<CCase>& groups : UserMeansFromModel(path, FuzzDataSet(), model.solutions.front().k,
                                                           model.solutions.front().k))
      for (int32_t g = 0; g < groups.Size(); ++g)
        for (int32_t v = 0; v < groups[g].NumVariables(); ++v)
          if (!std::isfinite(groups[g][v])) Finding("a user mean that is not finite");
  } catch (const CInputError& e) {
    CheckRefusal(e);
  }
  return 0;
}
