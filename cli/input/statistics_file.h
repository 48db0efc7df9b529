#pragma once
// The data sets of SPSS (.sav, .zsav), Stata (.dta) and SAS (.sas7bdat,
// .xpt), read with libreadstat into the table the data set is built from:
// a header of variable names, one row per case, numbers written so that they
// read back to the same doubles, system-missing and user-missing values as
// empty fields, strings as they are; variable labels, value labels and date
// formats kept per column.
#include <string>
#include <string_view>

#include "cli/input/csv_reader.h"
#include "cli/input/data_file_format.h"

// The table of the file called file whose bytes are bytes, in format (one of
// kSav, kDta, kSas7bdat, kXport). Rows count as lines from 2, the header
// being line 1. Raises CInputError naming the file and the library's reason
// (a damaged file, an unsupported compression).
CCsvTable ReadStatisticsFile(const std::string& file, std::string_view bytes, EDataFormat format);
