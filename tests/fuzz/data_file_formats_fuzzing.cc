/*
 * Writes the fuzzer's bytes to a scratch file, opens it under options decoded from the flag bits,
 * and checks that the resulting data set is complete and finite. An input error is an accepted
 * outcome as long as its message is bounded.
 */
#include "tests/fuzz/data_file_formats_fuzzing.h"

#include <cmath>
#include <string>

#include "cli/data/data_set.h"
#include "cli/input/input_error.h"
#include "tests/fuzz/side_file_fuzzing.h"

void FuzzDataFile(std::string_view bytes, const char* extension, uint8_t flags) {
  const std::string path = WriteSideFile(bytes, std::string("data") + extension);
  CDataSetOptions options;
  options.digest = (flags & 1) != 0;
  options.noId = (flags & 2) != 0;
  // Dropping takes precedence over the mean when both bits are set: flags 76 (64 + 8 + 4) selects
  // kDrop.
  options.missing = (flags & 4) != 0 ? EMissing::kDrop : (flags & 8) != 0 ? EMissing::kMean : EMissing::kRefuse;
  if ((flags & 16) != 0) options.sheet = "2";
  try {
    // The top two flag bits give 1 to 4 threads; flags 76 gives 1 + 1 = 2.
    const CDataSet data = CDataSet::Open(path, options, 1 + (flags >> 6));
    if (data.CaseLabels().size() != static_cast<size_t>(data.NumCases())) Finding("a case without its label");
    if (data.WideLabels().size() != data.Labels().size()) Finding("variable names out of step");
    for (int32_t i = 0; i < data.NumCases(); ++i)
      for (int32_t v = 0; v < data.NumVariables(); ++v)
        if (!std::isfinite(data.Values(i)[v])) Finding("a value that is not finite");
    for (const CDescriptor& d : data.Descriptors())
      if ((d.numeric ? d.numbers.size() : d.texts.size()) != static_cast<size_t>(data.NumCases()))
        Finding("a descriptor without one entry per case");
  } catch (const CInputError& e) {
    CheckRefusal(e);
  }
}
