/*
 * Reads one sheet of an .xls workbook in a forked child and rebuilds its cells in the parent. The
 * child walks the sheet and sends each filled cell through a pipe as a binary record; a refusal
 * travels the same way, as a record holding the message. The parent collects the whole stream,
 * checks how the child ended, and only then decodes the records into a CWorksheetCells, which
 * makes the table. Writer and decoder must agree on the record layout byte for byte.
 */
#include "cli/input/workbook_xls.h"

#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/workbook_table.h"

namespace {

// Closes the workbook on every way out of ReadCells, its many throws included.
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
  // The year has been shifted to start in March, which puts the leap day last. 1970-01-01 counts
  // as year 1969: era 4, yoe 369, doy 306, doe 135080; 4 * 146097 + 135080 - 719468 is 0, so the
  // result is 25569.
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
  // Three matches are enough: a date alone leaves the time at 0, while a time alone stops at its
  // first colon and falls to the next pattern. "1970-01-01 12:00:00" gives 25569.5 and "06:00:00"
  // gives 0.25; other text is returned unchanged.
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


// What the child reports: cells, and at most one refusal. A record is a kind
// byte, the row (4 bytes), the column (2 bytes), the text's length (4 bytes)
// and the text.
enum : uint8_t { kTextCell = 0, kDateCell = 1, kRefusal = 2 };

// Buffers records and has no destructor that flushes, so the owner must call Flush after the last
// one.
class CCellWriter {
 public:
  explicit CCellWriter(int fd) : fd_(fd) {}
  void Cell(uint32_t row, uint16_t column, const std::string& text, bool date) {
    Record(date ? kDateCell : kTextCell, row, column, text);
  }
  void Refusal(const std::string& message) { Record(kRefusal, 0, 0, message); }
  void Flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      // Ends the child at once; the parent sees the non-zero status and reports a failed reader.
      if (n <= 0) _exit(3);
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
  }

 private:
  void Record(uint8_t kind, uint32_t row, uint16_t column, const std::string& text) {
    buffer_.push_back(static_cast<char>(kind));
    const uint32_t length = static_cast<uint32_t>(text.size());
    // The numbers go out in the machine's own byte order, which serves because both ends are the
    // same program. Cell B3 holding "ab" is row 2, column 1, length 2: 13 bytes in all.
    buffer_.append(reinterpret_cast<const char*>(&row), 4);
    buffer_.append(reinterpret_cast<const char*>(&column), 2);
    buffer_.append(reinterpret_cast<const char*>(&length), 4);
    buffer_ += text;
    if (buffer_.size() > (1 << 16)) Flush();
  }
  int fd_;
  std::string buffer_;
};

// Reads the sheet with libfreexl and hands every cell to out; a refusal is
// raised as CInputError.
void ReadCells(const std::string& file, const std::string& path, const std::string& sheet, CCellWriter& out) {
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
    // names.size() stands for "not found yet". Names are tried before numbers, so a sheet called
    // "2" wins over the second sheet.
    chosen = names.size();
    for (size_t s = 0; s < names.size(); ++s)
      if (names[s] == sheet) chosen = s;
    if (chosen == names.size()) {
      char* end = nullptr;
      const long number = std::strtol(sheet.c_str(), &end, 10);
      // The whole text must be a number within the sheet count, taken from 1: "3" chooses index 2,
      // "3x" nothing.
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
  char number[32];
  // Going row by row keeps each row's cells together, as CWorksheetCells::Set needs.
  for (unsigned int r = 0; r < rows; ++r)
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(xls.handle_, r, c, &value) != FREEXL_OK)
        throw CInputError(file + ", cell " + ColumnLetters(c) + std::to_string(r + 1) + ": cannot be read");
      switch (value.type) {
        case FREEXL_CELL_INT:
          out.Cell(r, c, std::to_string(value.value.int_value), false);
          break;
        case FREEXL_CELL_DOUBLE:
          // 17 significant digits let the text read back to the same double.
          std::snprintf(number, sizeof number, "%.17g", value.value.double_value);
          out.Cell(r, c, number, false);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          out.Cell(r, c, value.value.text_value != nullptr ? value.value.text_value : "", false);
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          out.Cell(r, c, SerialText(value.value.text_value != nullptr ? value.value.text_value : ""), true);
          break;
        // Other cell types send no record and end up as empty fields.
        default:
          break;
      }
    }
}

}  // namespace

CCsvTable ReadXlsWorkbook(const std::string& file, const std::string& path, const std::string& sheet) {
  // libfreexl runs in a child process: a workbook that throws it off (it
  // has been seen to write outside its buffers on damaged files) then
  // costs that process, not zolv's memory.
  int fds[2];
  if (pipe(fds) != 0) throw CInputError(file + ": cannot start the workbook reader");
  // Writes out pending stdio output before the fork, so that the child inherits no copy of it to
  // write a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    throw CInputError(file + ": cannot start the workbook reader");
  }
  if (child == 0) {
    close(fds[0]);
    CCellWriter out(fds[1]);
    // No exception may leave this block, or the child would carry on in the parent's code. A
    // refusal still ends with status 0, so that its own message reaches the user.
    try {
      ReadCells(file, path, sheet, out);
    } catch (const CInputError& e) {
      out.Refusal(e.what());
    } catch (...) {
      out.Refusal(file + ": the workbook cannot be read");
    }
    out.Flush();
    // _exit skips the exit handlers and stdio flushing, which belong to the parent.
    _exit(0);
  }
  // While the parent held this end open, read would never report the end of the stream.
  close(fds[1]);
  std::string received;
  char buffer[1 << 16];
  // The pipe is drained before waitpid: it holds a limited amount, and a child blocked on a full
  // pipe would never exit.
  while (true) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Covers a child killed by a signal as well as one that left with a non-zero status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw CInputError(file + ": the Excel 97-2003 reader (libfreexl) failed on this workbook, which "
                      "looks damaged; save it as .xlsx or CSV");
  CWorksheetCells cells(file);
  size_t at = 0;
  // 11 is the fixed part of a record: kind 1, row 4, column 2, length 4.
  while (at + 11 <= received.size()) {
    const uint8_t kind = static_cast<uint8_t>(received[at]);
    uint32_t row = 0, length = 0;
    uint16_t column = 0;
    // Copied with memcpy because the fields lie at unaligned offsets.
    std::memcpy(&row, received.data() + at + 1, 4);
    std::memcpy(&column, received.data() + at + 5, 2);
    std::memcpy(&length, received.data() + at + 7, 4);
    at += 11;
    if (at + length > received.size()) break;
    std::string text = received.substr(at, length);
    at += length;
    // A refusal can follow cells already sent; they are dropped with the local object. The text
    // already names the file.
    if (kind == kRefusal) throw CInputError(text);
    cells.Set(row, column, std::move(text), kind == kDateCell);
  }
  if (at != received.size()) throw CInputError(file + ": the workbook reader's answer was cut short");
  return cells.Table({});
}
