/*
 * Tells CSV text in UTF-8 from other input and raises errors that say how to convert it or which
 * option to use. The signature check looks only at leading bytes, the UTF-8 checks decode up to
 * the first malformed sequence, and the header check works on a table already parsed.
 */
#include "cli/input/file_format_check.h"

#include <algorithm>

#include "cli/input/csv_reader.h"
#include "cli/input/input_error.h"
#include "cli/input/utf8.h"

namespace {

constexpr const char* kExportHint =
    "save it from the spreadsheet as \"CSV UTF-8 (Comma delimited)\"";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The length of the well-formed UTF-8 prefix of text.
size_t Utf8PrefixLength(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The lead byte only sets the length; FromUtf8 judges the sequence. A stray continuation byte,
    // or a sequence cut off by the end of the text, ends the prefix just before it.
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size() || !FromUtf8(text.substr(i, length))) return i;
    i += length;
  }
  return i;
}

}  // namespace

void CheckFileSignature(const std::string& file, std::string_view text) {
  if (StartsWith(text, "PK\x03\x04"))
    throw CInputError(file + ": this is a zip archive, such as an Excel workbook (.xlsx), not a CSV "
                      "file; " + kExportHint);
  if (StartsWith(text, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw CInputError(file + ": this is an Excel 97-2003 workbook (.xls), not a CSV file; " +
                      kExportHint);
  // Tested before UTF-16, whose mark FF FE also begins the UTF-32 mark FF FE 00 00. The length 4
  // is given because a plain literal ends at its first NUL: the second mark would be empty and
  // match every file.
  if (StartsWith(text, std::string_view("\xFF\xFE\0\0", 4)) || StartsWith(text, std::string_view("\0\0\xFE\xFF", 4)))
    throw CInputError(file + ": the file is UTF-32 text; convert it with iconv -f UTF-32 -t UTF-8");
  if (StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF"))
    throw CInputError(file + ": the file is UTF-16 text (\"Unicode text\" in Excel); " + kExportHint +
                      ", or convert it with iconv -f UTF-16 -t UTF-8");
}

bool IsUtf8Text(std::string_view text) {
  unsigned char high = 0;  // ASCII text, the common case, needs no decoding
  for (const char c : text) high |= static_cast<unsigned char>(c);
  return high < 0x80 || Utf8PrefixLength(text) == text.size();
}

void CheckUtf8Text(const std::string& file, std::string_view text) {
  const size_t good = Utf8PrefixLength(text);
  if (good == text.size()) return;
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(good), '\n'));
  throw CInputError(file + ", line " + std::to_string(line) +
                    ": the file is not UTF-8 text (it looks like a single-byte encoding such as "
                    "Windows-1252 or Latin-1); " + kExportHint +
                    ", or convert it with iconv -f WINDOWS-1252 -t UTF-8");
}

// The header must hold at least one field, as front() needs one. Only that field is searched, tabs
// before semicolons, so one holding both is reported as separated by tabs.
void CheckSemicolonHeader(const CCsvTable& table) {
  const std::string& header = table.header.fields.front();
  if (header.find('\t') != std::string::npos)
    throw CInputError(table.file, table.header.line, 1,
                      "the header holds no comma but tabs; for a file that separates its fields "
                      "with tabs (\"Text (Tab delimited)\") use --sep tab");
  if (header.find(';') == std::string::npos) return;
  throw CInputError(table.file, table.header.line, 1,
                    "the header holds no comma but semicolons; for a file that separates its "
                    "fields with semicolons use --sep ';' (and --decimal , when its numbers "
                    "have decimal commas)");
}
