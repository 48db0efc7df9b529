/*
 * Turns the bytes of an .xlsx archive into the table of one sheet. CWorkbook opens the archive in
 * memory and hands out whole inflated parts, and CXml walks one such part node by node.
 * ReadXlsxWorkbook finds the sheet's part through the workbook and its relations, then loads the
 * shared strings and the date flags of the cell styles, because cells refer to both by index, and
 * last streams rows and cells into CWorksheetCells. Errors found here go through CWorkbook::Fail,
 * which raises CInputError with the file's name in front.
 */
#include "cli/input/workbook_xlsx.h"

#include <libxml/xmlreader.h>
#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/workbook_table.h"

namespace {

// The largest XML part zolv inflates (a worksheet of many million cells).
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t{1} << 33;

// zip_discard closes the archive without writing anything back and reports no failure, which suits
// a destructor.
struct CZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct CReaderFreer {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Holds a reference to the file name and lets libzip read the caller's bytes in place, so both
// must outlive the object.
class CWorkbook {
 public:
  CWorkbook(const std::string& file, std::string_view bytes) : file_(file) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) Fail("cannot be opened as a zip archive");
    archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    // A failed open leaves the source with the caller, so it is freed here; after a successful one
    // the archive owns it. The reason is copied before zip_error_fini, which may release the text
    // it points to.
    if (!archive_) {
      zip_source_free(source);
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      Fail("a damaged zip archive (" + reason + "), not a workbook zolv can read");
    }
    zip_error_fini(&error);
    if (zip_name_locate(archive_.get(), "xl/workbook.xml", 0) < 0)
      Fail("a zip archive but not an Excel workbook (it has no xl/workbook.xml)");
  }

  [[noreturn]] void Fail(const std::string& why) const { throw CInputError(file_ + ": " + why); }

  bool Has(const std::string& part) const { return zip_name_locate(archive_.get(), part.c_str(), 0) >= 0; }

  // The bytes of a part of the archive.
  std::string Part(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_.get(), name.c_str(), 0, &stat) != 0) Fail("the workbook has no part " + name);
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxPartBytes)
      Fail("the workbook's part " + name + " is larger than zolv reads");
    zip_file_t* part = zip_fopen(archive_.get(), name.c_str(), 0);
    if (part == nullptr)
      Fail("the workbook's part " + name + " cannot be read (" + zip_strerror(archive_.get()) +
           "; a password-protected workbook?)");
    // Read as the bytes come: the size an archive declares may be a lie, and
    // reserving it up front would let a small file ask for gigabytes.
    std::string out;
    char chunk[1 << 16];
    zip_int64_t got = 0;
    // The test is <= so that one more read follows once the declared size is reached: it either
    // ends the part or brings the surplus that the check below refuses. A part declared as 100000
    // bytes comes as 65536, then 34464, then 0. A part that inflates to more than it declares
    // stops at most one chunk past its size.
    while (out.size() <= stat.size && (got = zip_fread(part, chunk, sizeof chunk)) > 0)
      out.append(chunk, static_cast<size_t>(got));
    zip_fclose(part);
    if (got < 0 || out.size() != stat.size) Fail("the workbook's part " + name + " is damaged");
    return out;
  }

 private:
  const std::string& file_;
  std::unique_ptr<zip_t, CZipCloser> archive_;
};

// A streaming reader over one XML part.
class CXml {
 public:
  CXml(const CWorkbook& book, const std::string& name, const std::string& text)
      : book_(book), name_(name), text_(text) {
    // The options keep libxml2 off the network and stop it printing its own messages; errors
    // surface through Next instead.
    reader_.reset(xmlReaderForMemory(text_.data(), static_cast<int>(text_.size()), name.c_str(), nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader_ || text_.size() > static_cast<size_t>(INT32_MAX)) book.Fail("the workbook's part " + name + " cannot be read");
  }
  // The next node; false at the end. A fault in the XML raises.
  bool Next() {
    const int status = xmlTextReaderRead(reader_.get());
    if (status < 0) book_.Fail("the workbook's part " + name_ + " is not well-formed XML");
    return status == 1;
  }
  bool IsStart(const char* local) const {
    return xmlTextReaderNodeType(reader_.get()) == XML_READER_TYPE_ELEMENT && LocalName() == local;
  }
  bool IsEnd(const char* local) const {
    return xmlTextReaderNodeType(reader_.get()) == XML_READER_TYPE_END_ELEMENT && LocalName() == local;
  }
  // An element written as <si/> gives a start node but no end node, so code that waits for an end
  // must ask this first.
  bool IsEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_.get()) == 1; }
  bool IsText() const {
    const int type = xmlTextReaderNodeType(reader_.get());
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
           type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE;
  }
  std::string LocalName() const {
    const xmlChar* name = xmlTextReaderConstLocalName(reader_.get());
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
  }
  std::string Value() const {
    const xmlChar* value = xmlTextReaderConstValue(reader_.get());
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
  }
  // An attribute by its local name (any namespace); empty when absent.
  std::string Attribute(const char* local) const {
    // Moving to an attribute makes LocalName and Value speak of that attribute. The reader must
    // return to the element before leaving, or the caller's next IsStart or IsEmptyElement would
    // look at the attribute.
    std::string found;
    if (xmlTextReaderMoveToFirstAttribute(reader_.get()) != 1) return found;
    do {
      if (LocalName() == local) {
        found = Value();
        break;
      }
    } while (xmlTextReaderMoveToNextAttribute(reader_.get()) == 1);
    xmlTextReaderMoveToElement(reader_.get());
    return found;
  }
  // The text inside the current element, up to its end element called local.
  std::string TextUntilEnd(const char* local) {
    // Leaves the reader on the end element, which is thereby consumed: the caller's own loop won't
    // see it. Text of nested elements is included.
    std::string text;
    if (IsEmptyElement()) return text;
    while (Next() && !IsEnd(local))
      if (IsText()) text += Value();
    return text;
  }

 private:
  // The book and the text are only referenced and must outlive the reader; the name is copied.
  const CWorkbook& book_;
  std::string name_;
  const std::string& text_;
  std::unique_ptr<xmlTextReader, CReaderFreer> reader_;
};

// The part of the sheet the option names, from the workbook and its relations.
std::string SheetPart(const CWorkbook& book, const std::string& wanted) {
  const std::string workbookText = book.Part("xl/workbook.xml");
  CXml workbook(book, "xl/workbook.xml", workbookText);
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relation id
  // Matching by local name finds the relation id in r:id whatever its prefix; sheetId is a
  // different name and isn't taken for it.
  while (workbook.Next())
    if (workbook.IsStart("sheet")) sheets.emplace_back(workbook.Attribute("name"), workbook.Attribute("id"));
  if (sheets.empty()) book.Fail("the workbook has no sheet");
  size_t chosen = 0;
  if (!wanted.empty()) {
    // The number of sheets stands for "not found". Names are tried before numbers, so with sheets
    // "2" and "Data", asking for 2 gives the first sheet, not the second. Among equal names the
    // last one wins.
    chosen = sheets.size();
    for (size_t s = 0; s < sheets.size(); ++s)
      if (sheets[s].first == wanted) chosen = s;
    if (chosen == sheets.size()) {
      char* end = nullptr;
      const long number = std::strtol(wanted.c_str(), &end, 10);
      if (end != wanted.c_str() && *end == '\0' && number >= 1 && static_cast<size_t>(number) <= sheets.size())
        chosen = static_cast<size_t>(number - 1);
    }
    if (chosen == sheets.size()) {
      std::string names;
      for (const auto& s : sheets) names += (names.empty() ? "" : ", ") + Quoted(s.first);
      book.Fail("--sheet " + Quoted(wanted) + " names no sheet of the workbook (it has " + names + ")");
    }
  }
  const std::string relationsName = "xl/_rels/workbook.xml.rels";
  std::string target;
  if (book.Has(relationsName)) {
    const std::string relationsText = book.Part(relationsName);
    CXml relations(book, relationsName, relationsText);
    while (relations.Next())
      if (relations.IsStart("Relationship") && relations.Attribute("Id") == sheets[chosen].second)
        target = relations.Attribute("Target");
  }
  // Without a usable relation the customary name is assumed: the second sheet becomes
  // worksheets/sheet2.xml. A target with a leading slash counts from the archive's root, whose
  // entry names have no such slash; others are relative to xl/.
  if (target.empty()) target = "worksheets/sheet" + std::to_string(chosen + 1) + ".xml";
  if (target[0] == '/') return target.substr(1);
  return "xl/" + target;
}

// Cells refer to these strings by position, so each si element must add exactly one entry, even an
// empty one; skipping it would shift all later indexes. The pieces of rich text are joined, so
// runs "ab" and "c" give "abc", while phonetic readings (rPh) are left out.
std::vector<std::string> SharedStrings(const CWorkbook& book) {
  std::vector<std::string> strings;
  const std::string name = "xl/sharedStrings.xml";
  if (!book.Has(name)) return strings;
  const std::string text = book.Part(name);
  CXml xml(book, name, text);
  bool inString = false, inPhonetic = false;
  std::string current;
  while (xml.Next()) {
    if (xml.IsStart("si") && !xml.IsEmptyElement()) {
      inString = true;
      current.clear();
    } else if (xml.IsStart("si")) {
      strings.emplace_back();
    } else if (xml.IsEnd("si")) {
      inString = false;
      strings.push_back(current);
    } else if (xml.IsStart("rPh") && !xml.IsEmptyElement()) {
      inPhonetic = true;
    } else if (xml.IsEnd("rPh")) {
      inPhonetic = false;
    } else if (inString && !inPhonetic && xml.IsStart("t")) {
      current += xml.TextUntilEnd("t");
    }
  }
  return strings;
}

// Whether a number format shows a date or a time: the built-in ones, and
// codes with day, month, year or hour parts outside quoted text.
bool IsDateFormatCode(const std::string& code) {
  // Letters in quotes or square brackets don't count: 0.00" days" and [Red]0.00 are plain numbers,
  // while yyyy-mm-dd is a date at its first letter.
  bool quoted = false, bracket = false;
  for (char c : code) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '[') bracket = true;
    else if (!quoted && c == ']') bracket = false;
    else if (!quoted && !bracket && c != '\\') {
      const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l == 'y' || l == 'd' || l == 'm' || l == 'h' || l == 's') return true;
    }
  }
  return false;
}

// Per cell style index, whether it formats its number as a date or time.
std::vector<bool> DateStyles(const CWorkbook& book) {
  std::vector<bool> dates;
  const std::string name = "xl/styles.xml";
  if (!book.Has(name)) return dates;
  const std::string text = book.Part(name);
  CXml xml(book, name, text);
  // The numbers of the built-in date and time formats. A numFmt element in the workbook overrides
  // them in either direction, and must come before cellXfs, because each xf is judged as it is
  // read.
  std::set<long> dateFormats = {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47};
  bool inCellFormats = false;
  while (xml.Next()) {
    if (xml.IsStart("numFmt")) {
      const long id = std::strtol(xml.Attribute("numFmtId").c_str(), nullptr, 10);
      if (IsDateFormatCode(xml.Attribute("formatCode"))) dateFormats.insert(id);
      else dateFormats.erase(id);
    } else if (xml.IsStart("cellXfs")) {
      inCellFormats = !xml.IsEmptyElement();
    } else if (xml.IsEnd("cellXfs")) {
      inCellFormats = false;
    } else if (inCellFormats && xml.IsStart("xf")) {
      // Only the xf elements inside cellXfs are counted, since a cell's s attribute is an index
      // into that list; those of other lists would shift it.
      dates.push_back(dateFormats.count(std::strtol(xml.Attribute("numFmtId").c_str(), nullptr, 10)) > 0);
    }
  }
  return dates;
}

// The 0-based column and row of a reference such as "B12"; false when it is
// not one.
bool ParseReference(const std::string& reference, uint32_t& column, uint32_t& row) {
  // Letters are digits in base 26 with A as 1: "AA1" gives 1 * 26 + 1 = 27, hence column 26, and
  // "B12" gives column 1, row 11. Both loops stop once past Excel's limits (16384 columns, 1048576
  // rows), so a long reference can't overflow. The outputs are set only on success.
  size_t i = 0;
  uint64_t c = 0;
  while (i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i])) && c <= 16384)
    c = c * 26 + static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(reference[i++])) - 'A' + 1);
  if (i == 0 || c == 0 || c > 16384) return false;
  uint64_t r = 0;
  const size_t digits = i;
  while (i < reference.size() && std::isdigit(static_cast<unsigned char>(reference[i])) && r <= 1048576)
    r = r * 10 + static_cast<uint64_t>(reference[i++] - '0');
  if (i != reference.size() || i == digits || r == 0 || r > 1048576) return false;
  column = static_cast<uint32_t>(c - 1);
  row = static_cast<uint32_t>(r - 1);
  return true;
}

}  // namespace

CCsvTable ReadXlsxWorkbook(const std::string& file, std::string_view bytes, const std::string& sheet) {
  const CWorkbook book(file, bytes);
  const std::string part = SheetPart(book, sheet);
  const std::vector<std::string> strings = SharedStrings(book);
  const std::vector<bool> dateStyles = DateStyles(book);
  const std::string text = book.Part(part);
  CXml xml(book, part, text);
  CWorksheetCells cells(file);
  uint32_t row = 0, nextRow = 0, column = 0;
  while (xml.Next()) {
    if (xml.IsStart("row")) {
      const std::string r = xml.Attribute("r");
      // Row numbers are 1-based in the file. A row without one follows the row before it: after
      // r="5" (row 4) comes row 5.
      row = r.empty() ? nextRow : static_cast<uint32_t>(std::strtoul(r.c_str(), nullptr, 10) - 1);
      nextRow = row + 1;
      column = 0;
      continue;
    }
    if (!xml.IsStart("c")) continue;
    const std::string reference = xml.Attribute("r");
    uint32_t cellRow = row;
    // A reference sets column and cellRow. Without one the cell takes the running column, so the
    // cell after C5 lands in column 3, that is D.
    if (!reference.empty() && !ParseReference(reference, column, cellRow))
      book.Fail("the sheet has a cell at " + Quoted(reference) + ", which is no cell reference");
    const std::string type = xml.Attribute("t");
    const std::string style = xml.Attribute("s");
    // A cell without a style uses the first one; an index past the list counts as no date.
    const size_t styleIndex = style.empty() ? 0 : std::strtoul(style.c_str(), nullptr, 10);
    const bool date = styleIndex < dateStyles.size() && dateStyles[styleIndex];
    std::string value, inline_;
    if (!xml.IsEmptyElement()) {
      while (xml.Next() && !xml.IsEnd("c")) {
        if (xml.IsStart("v")) value = xml.TextUntilEnd("v");
        else if (xml.IsStart("t")) inline_ += xml.TextUntilEnd("t");
      }
    }
    std::string field;
    if (type == "s") {
      char* end = nullptr;
      const unsigned long index = std::strtoul(value.c_str(), &end, 10);
      // The empty check is needed because strtoul reads an empty value as 0 with nothing left
      // over, which would pass for the first string.
      if (value.empty() || *end != '\0' || index >= strings.size())
        book.Fail("the cell " + (reference.empty() ? std::string("in row ") + std::to_string(cellRow + 1) : reference) +
                  " refers to a shared string that the workbook does not hold");
      field = strings[index];
    } else if (type == "inlineStr") {
      field = inline_;
    } else if (type == "b") {
      field.assign(1, value == "1" ? '1' : '0');
    } else if (type == "e") {
      field.clear();  // #N/A, #DIV/0!: no value
    } else {
      field = value;  // a number, a formula's text ("str") or an ISO date ("d")
    }
    // Only numeric cells can hold a date's serial number; text, booleans and errors in a date
    // style are not marked.
    cells.Set(cellRow, column, std::move(field), date && (type.empty() || type == "n"));
    ++column;
  }
  std::vector<std::string> notes;
  return cells.Table(std::move(notes));
}
