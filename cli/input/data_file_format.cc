/*
 * Tells a data file's format by comparing its first bytes with known signatures, and words each
 * format for messages. DataFormatOf returns at the first test that matches, and whatever matches
 * none is taken for text, so an unknown binary format is reported as text too. The path has a say
 * only in the last test, for Stata files that carry no signature.
 */
#include "cli/input/data_file_format.h"

#include <algorithm>
#include <cctype>

namespace {

// A text shorter than the prefix compares unequal, as substr then yields fewer bytes; no length
// check is needed.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Only the path's characters are lowered, so suffix must be given in lower case. The size check
// keeps the start of the comparison inside the path.
bool EndsWithNoCase(const std::string& path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The 32-byte magic number at the start of every SAS data set.
constexpr unsigned char kSasMagic[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0xC2, 0xEA, 0x81, 0x60,
                                         0xB3, 0x14, 0x11, 0xCF, 0xBD, 0x92, 0x08, 0x00,
                                         0x09, 0xC7, 0x31, 0x8C, 0x18, 0x1F, 0x10, 0x11};

}  // namespace

EDataFormat DataFormatOf(std::string_view head, const std::string& path) {
  if (StartsWith(head, "\x1F\x8B")) return EDataFormat::kGzip;
  if (StartsWith(head, "PK\x03\x04")) return EDataFormat::kXlsx;
  if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return EDataFormat::kXls;
  if (StartsWith(head, "$FL2") || StartsWith(head, "$FL3")) return EDataFormat::kSav;
  if (StartsWith(head, "<stata_dta>")) return EDataFormat::kDta;
  // The size is checked first because std::equal reads all 32 bytes from head. The magic number
  // starts with zero bytes, so as a string literal passed to StartsWith it would end at once and
  // match everything.
  if (head.size() >= sizeof kSasMagic &&
      std::equal(kSasMagic, kSasMagic + sizeof kSasMagic, reinterpret_cast<const unsigned char*>(head.data())))
    return EDataFormat::kSas7bdat;
  if (StartsWith(head, "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!") ||
      StartsWith(head, "HEADER RECORD*******LIBV8   HEADER RECORD!!!!!!!"))
    return EDataFormat::kXport;
  // Stata 8 to 13: a version byte (113 to 115), the byte order (1 or 2) and
  // the file type 1.
  if (EndsWithNoCase(path, ".dta") && head.size() >= 3 && static_cast<unsigned char>(head[0]) >= 0x66 &&
      static_cast<unsigned char>(head[0]) <= 0x73 && (head[1] == 1 || head[1] == 2) && head[2] == 1)
    return EDataFormat::kDta;
  // An empty head ends here as well: it fails every prefix test, and the size checks stop the
  // other two.
  return EDataFormat::kText;
}

std::string DataFormatName(EDataFormat format) {
  switch (format) {
    case EDataFormat::kGzip: return "a gzip file";
    case EDataFormat::kXlsx: return "an Excel workbook";
    case EDataFormat::kXls: return "an Excel 97-2003 workbook";
    case EDataFormat::kSav: return "an SPSS data file";
    case EDataFormat::kDta: return "a Stata data file";
    case EDataFormat::kSas7bdat: return "a SAS data set";
    case EDataFormat::kXport: return "a SAS transport file";
    case EDataFormat::kText: break;
  }
  return "a text file";
}
