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
#include "tests/support/data_set_text.h"
#include "tests/fuzz/side_file_fuzzing.h"

namespace {

// Everything a data set holds (values by their bits), or the refusal.
std::string Outcome(const std::function<CDataSet()>& load) {
  try {
    return DataSetText(load(), false);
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
  options.missing = (flags & 4) != 0 ? EMissing::kDrop : (flags & 8) != 0 ? EMissing::kMean : EMissing::kRefuse;
  // The second column, when there is one, coded as categorical; a variable
  // named by --vars, to be read as numbers whatever it holds.
  if ((flags & 16) != 0) options.categorical = {"b"};
  if ((flags & 32) != 0) options.vars = {"a", "b"};
  options.digest = false;
  const int32_t threads = in.Range(1, 4);
  const int32_t chunks = in.Range(1, 16);
  const std::string path = WriteSideFile(in.Rest());
  const std::string serial = Outcome([&] { return CDataSet::LoadSerial(path, options); });
  const std::string parallel = Outcome([&] { return CDataSet::Load(path, options, threads, chunks); });
  if (parallel != serial) Finding("the data file reader answers other than the serial reader");
  return 0;
}
