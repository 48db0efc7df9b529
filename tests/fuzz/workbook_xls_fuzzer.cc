// The reader of Excel 97-2003 workbooks (.xls) on any bytes: the first byte picks the options, the
// rest is the file. See data_file_formats_fuzzing.h for what must hold.
#include <cstdint>

#include "tests/fuzz/data_file_formats_fuzzing.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  FuzzDataFile(in.Rest(), ".xls", flags);
  return 0;
}
