#include "cli/input/statistics_file.h"

#include <readstat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "cli/input/input_error.h"

namespace {

// The file's bytes as readstat reads them: from memory, so that a piped file
// and a named one are read alike.
struct CMemoryFile {
  std::string_view bytes;
  readstat_off_t position = 0;
};

int OpenMemory(const char*, void*) { return 0; }
int CloseMemory(void*) { return 0; }

readstat_off_t SeekMemory(readstat_off_t offset, readstat_io_flags_t whence, void* context) {
  CMemoryFile& file = *static_cast<CMemoryFile*>(context);
  const readstat_off_t size = static_cast<readstat_off_t>(file.bytes.size());
  const readstat_off_t base = whence == READSTAT_SEEK_SET ? 0 : whence == READSTAT_SEEK_CUR ? file.position : size;
  const readstat_off_t target = base + offset;
  if (target < 0 || target > size) return -1;
  file.position = target;
  return target;
}

ssize_t ReadMemory(void* buffer, size_t bytes, void* context) {
  CMemoryFile& file = *static_cast<CMemoryFile*>(context);
  const size_t left = file.bytes.size() - static_cast<size_t>(file.position);
  const size_t take = bytes < left ? bytes : left;
  // The library also asks for nothing, with no buffer.
  if (take > 0) std::memcpy(buffer, file.bytes.data() + file.position, take);
  file.position += static_cast<readstat_off_t>(take);
  return static_cast<ssize_t>(take);
}

readstat_error_t UpdateMemory(long, readstat_progress_handler, void*, void*) { return READSTAT_OK; }

// %.17g: the text reads back to the same double.
std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Whether a display format shows dates or times (SPSS DATE, ADATE,
// DATETIME, TIME; Stata %td, %tc; SAS DATE9., MMDDYY10., DATETIME20.).
bool IsDateFormat(const char* format) {
  std::string f;
  for (const char* c = format; c != nullptr && *c != '\0'; ++c)
    f += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (f.rfind("%T", 0) == 0 || f.rfind("%D", 0) == 0) return true;
  for (const char* word : {"DATE", "TIME", "MMDDYY", "DDMMYY", "YYMMDD", "YYQ", "MONYY", "WEEKDATE"})
    if (f.find(word) != std::string::npos) return true;
  return false;
}

struct CReading {
  CCsvTable table;
  std::vector<std::string> labelSets;  // per column: the name of its value labels
  std::map<std::string, std::map<double, std::string>> valueLabels;
  // The most bytes a variable's value-label set name may take (see
  // LabelSetWidth); no bound but its terminating zero where none is known.
  size_t labelSetWidth = std::string::npos;
  std::vector<bool> numeric;
  std::string error;
};

// The width of a Stata file's value-label set names. Debian's libreadstat
// hands each variable's set name straight from its fixed-width field (9 bytes
// before release 110, 33 before 118, 129 after), which a damaged file may
// fill without a terminating zero, so the name is read to that width at
// most. The release is read as the library reads it: the first byte of an
// old file, the digits of <release> in a newer one.
size_t LabelSetWidth(std::string_view bytes) {
  int release = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  const std::string_view tag = "<release>";
  if (bytes.substr(0, 11) == "<stata_dta>") {
    const size_t at = bytes.find(tag);
    release = 0;
    for (size_t i = at == std::string_view::npos ? bytes.size() : at + tag.size();
         i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])) && release < 1000; ++i)
      release = release * 10 + (bytes[i] - '0');
  }
  return release < 110 ? 9 : release < 118 ? 33 : 129;
}

int OnVariable(int index, readstat_variable_t* variable, const char* labelSet, void* context) {
  CReading& r = *static_cast<CReading*>(context);
  const size_t c = static_cast<size_t>(index);
  if (r.table.header.fields.size() <= c) {
    r.table.header.fields.resize(c + 1);
    r.table.info.resize(c + 1);
    r.labelSets.resize(c + 1);
    r.numeric.resize(c + 1);
  }
  const char* name = readstat_variable_get_name(variable);
  const char* label = readstat_variable_get_label(variable);
  r.table.header.fields[c] = name != nullptr ? name : "";
  r.table.info[c].label = label != nullptr ? label : "";
  r.labelSets[c] = labelSet != nullptr ? std::string(labelSet, strnlen(labelSet, r.labelSetWidth)) : "";
  r.numeric[c] = readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_NUMERIC;
  r.table.info[c].date = r.numeric[c] && IsDateFormat(readstat_variable_get_format(variable));
  return READSTAT_HANDLER_OK;
}

int OnValue(int row, readstat_variable_t* variable, readstat_value_t value, void* context) {
  CReading& r = *static_cast<CReading*>(context);
  const size_t width = r.table.header.fields.size();
  const size_t c = static_cast<size_t>(readstat_variable_get_index(variable));
  if (c >= width) return READSTAT_HANDLER_OK;
  while (r.table.rows.size() <= static_cast<size_t>(row)) {
    r.table.rows.emplace_back();
    r.table.rows.back().line = static_cast<int>(r.table.rows.size()) + 1;
    r.table.rows.back().fields.resize(width);
  }
  std::string& field = r.table.rows[static_cast<size_t>(row)].fields[c];
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* text = readstat_string_value(value);
    field = text != nullptr ? text : "";
    return READSTAT_HANDLER_OK;
  }
  if (readstat_value_is_missing(value, variable)) return READSTAT_HANDLER_OK;  // an empty field
  double number = 0.0;
  switch (readstat_value_type(value)) {
    case READSTAT_TYPE_INT8: number = readstat_int8_value(value); break;
    case READSTAT_TYPE_INT16: number = readstat_int16_value(value); break;
    case READSTAT_TYPE_INT32: number = readstat_int32_value(value); break;
    case READSTAT_TYPE_FLOAT: number = readstat_float_value(value); break;
    default: number = readstat_double_value(value); break;
  }
  field = NumberText(number);
  return READSTAT_HANDLER_OK;
}

int OnValueLabel(const char* labelSet, readstat_value_t value, const char* label, void* context) {
  CReading& r = *static_cast<CReading*>(context);
  if (readstat_value_type_class(value) != READSTAT_TYPE_CLASS_NUMERIC || label == nullptr) return READSTAT_HANDLER_OK;
  if (readstat_value_is_tagged_missing(value) || readstat_value_is_system_missing(value)) return READSTAT_HANDLER_OK;
  double key = 0.0;
  switch (readstat_value_type(value)) {
    case READSTAT_TYPE_INT8: key = readstat_int8_value(value); break;
    case READSTAT_TYPE_INT16: key = readstat_int16_value(value); break;
    case READSTAT_TYPE_INT32: key = readstat_int32_value(value); break;
    case READSTAT_TYPE_FLOAT: key = readstat_float_value(value); break;
    default: key = readstat_double_value(value); break;
  }
  r.valueLabels[labelSet != nullptr ? labelSet : ""][key] = label;
  return READSTAT_HANDLER_OK;
}

void OnError(const char* message, void* context) {
  CReading& r = *static_cast<CReading*>(context);
  if (r.error.empty() && message != nullptr) r.error = message;
}

struct CParserDeleter {
  void operator()(readstat_parser_t* parser) const { readstat_parser_free(parser); }
};

}  // namespace

CCsvTable ReadStatisticsFile(const std::string& file, std::string_view bytes, EDataFormat format) {
  std::unique_ptr<readstat_parser_t, CParserDeleter> parser(readstat_parser_init());
  if (!parser) throw std::bad_alloc();
  CMemoryFile memory{bytes, 0};
  readstat_set_open_handler(parser.get(), OpenMemory);
  readstat_set_close_handler(parser.get(), CloseMemory);
  readstat_set_seek_handler(parser.get(), SeekMemory);
  readstat_set_read_handler(parser.get(), ReadMemory);
  readstat_set_update_handler(parser.get(), UpdateMemory);
  readstat_set_io_ctx(parser.get(), &memory);
  readstat_set_variable_handler(parser.get(), OnVariable);
  readstat_set_value_handler(parser.get(), OnValue);
  readstat_set_value_label_handler(parser.get(), OnValueLabel);
  readstat_set_error_handler(parser.get(), OnError);
  CReading r;
  r.table.file = file;
  if (format == EDataFormat::kDta) r.labelSetWidth = LabelSetWidth(bytes);
  r.table.header.line = 1;
  readstat_error_t status = READSTAT_OK;
  switch (format) {
    case EDataFormat::kSav: status = readstat_parse_sav(parser.get(), file.c_str(), &r); break;
    case EDataFormat::kDta: status = readstat_parse_dta(parser.get(), file.c_str(), &r); break;
    case EDataFormat::kSas7bdat: status = readstat_parse_sas7bdat(parser.get(), file.c_str(), &r); break;
    case EDataFormat::kXport: status = readstat_parse_xport(parser.get(), file.c_str(), &r); break;
    default: throw CInputError(file + ": not a statistics file");
  }
  if (status != READSTAT_OK) {
    std::string reason = readstat_error_message(status);
    if (!r.error.empty()) reason += " (" + r.error + ")";
    throw CInputError(file + ": cannot be read as " + DataFormatName(format) + ": " + reason);
  }
  if (r.table.header.fields.empty()) throw CInputError(file + ": " + DataFormatName(format) + " without variables");
  for (size_t c = 0; c < r.labelSets.size(); ++c) {
    const auto labels = r.valueLabels.find(r.labelSets[c]);
    if (!r.labelSets[c].empty() && labels != r.valueLabels.end()) r.table.info[c].valueLabels = labels->second;
  }
  // A row whose values never came (every one skipped) keeps the header's width.
  for (CCsvRow& row : r.table.rows) row.fields.resize(r.table.header.fields.size());
  return r.table;
}
