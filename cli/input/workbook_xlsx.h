#pragma once
// Excel workbooks (.xlsx): the zip archive opened with libzip, its XML parts
// read with libxml2's streaming reader, one sheet into the table a data set
// is built from (see workbook_table.h). Numbers as stored, text from the
// shared strings or inline, booleans as 1 and 0, error cells (#N/A) as
// empty fields; cells formatted as dates keep their numbers, with a note.
#include <string>
#include <string_view>

#include "cli/input/csv_reader.h"

// The sheet called sheet (or at its 1-based number; empty: the first) of
// the workbook whose bytes are bytes. Raises CInputError naming file and the
// reason (not a workbook, no such sheet, a damaged part).
CCsvTable ReadXlsxWorkbook(const std::string& file, std::string_view bytes, const std::string& sheet);
