// The data file reader on any bytes, with any separator, id and missing-value
// rule, 1 to 4 threads and 1 to 16 parts: it answers the cases, or refuses
// with the message, that the serial reader (CDataSet::LoadSerial) answers.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "cli/data/data_set.h"
#include "cli/input/input_error.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/side_file_fuzzing.h"

namespace {

// Everything a data set holds (values by their bits), or the refusal.
std::string Outcome(const std::function<CDataSet()>& load) {
  try {
    const CDataSet data = load();
    std::string out = data.IdLabel() + "|";
    for (const std::string& label : data.Labels()) out += label + ";";
    for (int32_t i = 0; i < data.NumCases(); ++i) {
      out += "|" + std::to_string(data.CaseNumbers()[static_cast<size_t>(i)]) + ":";
      for (int32_t v = 0; v < data.NumVariables(); ++v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &data.Values(i)[v], sizeof bits);
        out += std::to_string(bits) + ",";
      }
    }
    out += "|";
    for (int n : data.DroppedLines()) out += std::to_string(n) + ",";
    for (int32_t n : data.FileCaseNumbers()) out += std::to_string(n) + ",";
    for (int32_t n : data.FileCaseIndex()) out += std::to_string(n) + ",";
    return out;
  } catch (const CInputError& e) {
    CheckRefusal(e);
    return std::string("refused: ") + e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput in(data, size);
  const char separators[] = {',', ';', '\t', '|'};
  CDataSetOptions options;
  options.separator = separators[in.Byte() % 4];
  const uint8_t flags = in.Byte();
  options.decimal = options.separator != ',' && (flags & 1) != 0 ? ',' : '.';
  options.noId = (flags & 2) != 0;
  options.dropMissing = (flags & 4) != 0;
  options.digest = false;
  const int32_t threads = in.Range(1, 4);
  const int32_t chunks = in.Range(1, 16);
  const std::string path = WriteSideFile(in.Rest());
  const std::string serial = Outcome([&] { return CDataSet::LoadSerial(path, options); });
  const std::string parallel = Outcome([&] { return CDataSet::Load(path, options, threads, chunks); });
  if (parallel != serial) Finding("the data file reader answers other than the serial reader");
  return 0;
}
