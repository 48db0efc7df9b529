#include "cli/input/workbook_xls.h"

#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/workbook_table.h"

namespace {

class CXlsHandle {
 public:
  ~CXlsHandle() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  const void* handle_ = nullptr;
};

// The days from Excel's day 0 (1899-12-30 in the 1900 system) to a date.
double SerialDay(int year, int month, int day) {
  // Days from the civil date to 1970-01-01, then the offset of 1899-12-30.
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<double>(era * 146097 + doe - 719468) + 25569.0;
}

// A date, date-time or time text of freexl ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS",
// "HH:MM:SS") as the serial number Excel stores.
std::string SerialText(const char* text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  double serial = 0.0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) >= 3)
    serial = SerialDay(y, mo, d) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  else if (std::sscanf(text, "%d:%d:%lf", &h, &mi, &s) == 3)
    serial = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  else
    return text;
  char out[32];
  std::snprintf(out, sizeof out, "%.17g", serial);
  return out;
}

}  // namespace

CCsvTable ReadXlsWorkbook(const std::string& file, const std::string& path, const std::string& sheet) {
  CXlsHandle xls;
  const int opened = freexl_open(path.c_str(), &xls.handle_);
  if (opened != FREEXL_OK)
    throw CInputError(file + ": a compound document that holds no Excel 97-2003 workbook zolv can read "
                      "(a password-protected workbook, or another Office file; freexl error " +
                      std::to_string(opened) + ")");
  unsigned int password = 0;
  if (freexl_get_info(xls.handle_, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
      password == FREEXL_BIFF_OBFUSCATED)
    throw CInputError(file + ": the workbook is protected with a password; save it without one");
  unsigned int count = 0;
  if (freexl_get_info(xls.handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
    throw CInputError(file + ": the workbook has no sheet");
  std::vector<std::string> names;
  for (unsigned int s = 0; s < count; ++s) {
    const char* name = nullptr;
    names.push_back(freexl_get_worksheet_name(xls.handle_, static_cast<unsigned short>(s), &name) == FREEXL_OK &&
                            name != nullptr
                        ? name
                        : "");
  }
  size_t chosen = 0;
  if (!sheet.empty()) {
    chosen = names.size();
    for (size_t s = 0; s < names.size(); ++s)
      if (names[s] == sheet) chosen = s;
    if (chosen == names.size()) {
      char* end = nullptr;
      const long number = std::strtol(sheet.c_str(), &end, 10);
      if (end != sheet.c_str() && *end == '\0' && number >= 1 && static_cast<size_t>(number) <= names.size())
        chosen = static_cast<size_t>(number - 1);
    }
    if (chosen == names.size()) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + Quoted(n);
      throw CInputError(file + ": --sheet " + Quoted(sheet) + " names no sheet of the workbook (it has " + list + ")");
    }
  }
  if (freexl_select_active_worksheet(xls.handle_, static_cast<unsigned short>(chosen)) != FREEXL_OK)
    throw CInputError(file + ": the sheet " + Quoted(names[chosen]) + " cannot be read");
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(xls.handle_, &rows, &columns) != FREEXL_OK)
    throw CInputError(file + ": the sheet " + Quoted(names[chosen]) + " cannot be read");
  CWorksheetCells cells(file);
  char number[32];
  for (unsigned int r = 0; r < rows; ++r)
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(xls.handle_, r, c, &value) != FREEXL_OK)
        throw CInputError(file + ", cell " + ColumnLetters(c) + std::to_string(r + 1) + ": cannot be read");
      switch (value.type) {
        case FREEXL_CELL_INT:
          cells.Set(r, c, std::to_string(value.value.int_value));
          break;
        case FREEXL_CELL_DOUBLE:
          std::snprintf(number, sizeof number, "%.17g", value.value.double_value);
          cells.Set(r, c, number);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          cells.Set(r, c, value.value.text_value != nullptr ? value.value.text_value : "");
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          cells.Set(r, c, SerialText(value.value.text_value != nullptr ? value.value.text_value : ""), true);
          break;
        default:
          break;
      }
    }
  return cells.Table({});
}
