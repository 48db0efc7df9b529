#pragma once
// The formats of a data file, told by its first bytes rather than its name:
// a file saved under another extension, or piped in, is read all the same.
#include <string>
#include <string_view>

enum class EDataFormat {
  kText,      // CSV, TSV or other delimited text
  kGzip,      // delimited text compressed with gzip
  kXlsx,      // an Excel workbook (a zip archive)
  kXls,       // an Excel 97-2003 workbook, or another compound document (an encrypted xlsx)
  kSav,       // SPSS .sav, and .zsav
  kDta,       // Stata .dta
  kSas7bdat,  // SAS data set
  kXport,     // SAS transport file (.xpt)
};

// The format of a file whose first bytes are head (512 are plenty) and
// whose name is path: the old Stata formats, which have no signature, are
// recognised by their first bytes only when the name ends in .dta.
EDataFormat DataFormatOf(std::string_view head, const std::string& path);

// The format's name for messages ("an SPSS file").
std::string DataFormatName(EDataFormat format);
