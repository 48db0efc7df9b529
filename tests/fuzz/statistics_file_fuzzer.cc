// The statistics file readers (SPSS, Stata, SAS through libreadstat) on any
// bytes: the first byte picks the file's extension and the options, the rest
// is the file. See data_file_formats_fuzzing.h for what must hold.
#include <cstdint>

#include "tests/fuzz/data_file_formats_fuzzing.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput in(data, size);
  const char* extensions[] = {".sav", ".dta", ".sas7bdat", ".xpt"};
  const uint8_t flags = in.Byte();
  FuzzDataFile(in.Rest(), extensions[flags % 4], static_cast<uint8_t>(flags & 0xEC));
  return 0;
}
