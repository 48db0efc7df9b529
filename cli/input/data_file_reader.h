#pragma once
// CDataFileReader: reads a data file into a CDataSet with every thread the
// setting allows. The file is read as a stream with the same checks as
// CCsvReader::ReadFile, then split at record boundaries into parts that are
// checked, split into fields and converted side by side, while the file's
// digest is computed. Values parse to the same doubles as the serial reader's,
// and of several faults the one reported is the one CDataSet::LoadSerial
// reports: the first of the first kind it checks for, in file order.
#include <cstdint>
#include <string>

#include "cli/data/data_set.h"

class CDataFileReader {
 public:
  // What CDataSet::Load answers. threads: 0 every core, 1 the calling thread
  // only; chunks: the number of parts (0: chosen from the threads and the
  // size of the file).
  static CDataSet Read(const std::string& path, const CDataSetOptions& options, int32_t threads,
                       int32_t chunks);
};
