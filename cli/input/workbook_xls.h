#pragma once
// Excel 97-2003 workbooks (.xls), read with libfreexl into the table a data
// set is built from (see workbook_table.h): numbers, text, and dates and
// times as Excel's serial numbers, with a note.
#include <string>

#include "cli/input/csv_reader.h"

// The sheet called sheet (or at its 1-based number; empty: the first) of
// the workbook at path, named file in messages, read in a child process. A
// compound document that
// holds no workbook, such as a password-protected .xlsx, and a workbook
// whose contents are protected with a password, are refused with the reason.
CCsvTable ReadXlsWorkbook(const std::string& file, const std::string& path, const std::string& sheet);
