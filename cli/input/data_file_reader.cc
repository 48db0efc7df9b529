#include "cli/input/data_file_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/session/cancel_signal.h"
#include "cli/input/csv_reader.h"
#include "cli/input/csv_record_splitter.h"
#include "cli/input/data_file_text.h"
#include "cli/data/data_layout.h"
#include "cli/data/data_set_builder.h"
#include "cli/input/file_format_check.h"
#include "cli/input/input_error.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"

namespace {

// Bytes of the file's body per part when the reader picks the number of parts.
constexpr size_t kChunkBytes = 256 * 1024;
// Parts per thread, so that a slow part holds the others up little.
constexpr int32_t kChunksPerThread = 4;

// A part of the file's body and what came of it. The part starts at a record
// boundary (after a line break outside quotes) and ends where the next starts.
struct CChunk {
  size_t begin = 0;
  size_t end = 0;
  int line = 0;  // the line at begin

  size_t records = 0;        // every record of the part
  std::vector<int> lines;    // per converted record
  std::vector<std::string> labels;  // per converted record, with an id column
  std::vector<uint8_t> missing;  // per converted record: it has a missing value
  std::vector<double> values;    // per converted record and layout column, NaN where missing
  std::vector<std::string> texts;  // per converted record and layout text column
  int missingColumn = 0;     // the first missing field of the first such record
  std::string missingLabel;
  // Per layout column picked by default: the first field that is not a number.
  std::vector<std::optional<CTextFound>> textFound;

  bool badText = false;            // a byte sequence that is not UTF-8
  std::exception_ptr structural;   // the first fault of the records' structure
  std::exception_ptr conversion;   // the first fault of a field's value
  size_t conversionRecord = 0;     // its record, counted among the converted ones
  bool conversionAtId = false;     // in the case number (before the repeat check)
  bool cancelled = false;
};

// The size of the regular file at path; 0 for anything else.
size_t RegularFileBytes(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) : 0;
}

// A line break at i: LF, CR, or CRLF counted once at its LF.
bool CountsAsLine(std::string_view text, size_t i) {
  return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

// The parts of the body [begin, text.size()), about count of them, each
// starting at a record boundary. A quote toggles the quoting: in text without
// faults that is the quoting the splitter sees, so every start is a boundary;
// after the first fault the parts may be cut anywhere, and only the part that
// holds that fault counts.
std::vector<CChunk> SplitBody(std::string_view text, size_t begin, int line, int32_t count,
                              CThreadPool& pool) {
  std::vector<CChunk> chunks(1);
  chunks[0].begin = begin;
  chunks[0].end = text.size();
  chunks[0].line = line;
  if (count <= 1) return chunks;
  const size_t size = text.size() - begin;
  std::vector<size_t> regionStart(static_cast<size_t>(count) + 1);
  for (int32_t r = 0; r <= count; ++r)
    regionStart[static_cast<size_t>(r)] = begin + size * static_cast<size_t>(r) / static_cast<size_t>(count);
  std::vector<size_t> quotes(static_cast<size_t>(count)), lines(static_cast<size_t>(count));
  pool.Run(count, [&](int32_t r) {
    size_t q = 0, l = 0;
    for (size_t i = regionStart[static_cast<size_t>(r)]; i < regionStart[static_cast<size_t>(r) + 1]; ++i) {
      q += text[i] == '"';
      l += CountsAsLine(text, i);
    }
    quotes[static_cast<size_t>(r)] = q;
    lines[static_cast<size_t>(r)] = l;
  });
  // The first boundary after each region's start, and its line.
  std::vector<size_t> boundary(static_cast<size_t>(count), text.size());
  std::vector<int> boundaryLine(static_cast<size_t>(count), 0);
  std::vector<size_t> quotesBefore(static_cast<size_t>(count), 0), linesBefore(static_cast<size_t>(count), 0);
  for (size_t r = 1; r < static_cast<size_t>(count); ++r) {
    quotesBefore[r] = quotesBefore[r - 1] + quotes[r - 1];
    linesBefore[r] = linesBefore[r - 1] + lines[r - 1];
  }
  pool.Run(count - 1, [&](int32_t part) {
    const size_t r = static_cast<size_t>(part) + 1;
    bool quoted = (quotesBefore[r] & 1) != 0;
    int at = line + static_cast<int>(linesBefore[r]);
    for (size_t i = regionStart[r]; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (c != '\n' && c != '\r') continue;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++at;
      if (quoted) continue;
      boundary[r] = i + 1;
      boundaryLine[r] = at;
      return;
    }
  });
  for (size_t r = 1; r < static_cast<size_t>(count); ++r) {
    if (boundary[r] >= text.size() || boundary[r] <= chunks.back().begin) continue;
    chunks.back().end = boundary[r];
    chunks.emplace_back();
    chunks.back().begin = boundary[r];
    chunks.back().line = boundaryLine[r];
  }
  chunks.back().end = text.size();
  return chunks;
}

// Splits and converts the records of one part.
class CChunkParser {
 public:
  CChunkParser(const CCsvTable& header, const std::optional<CDataLayout>& layout,
               const CDataSetOptions& options, std::string_view text)
      : header_(header), layout_(layout), options_(options), text_(text) {}

  void Parse(CChunk& chunk) const {
    chunk.badText = !IsUtf8Text(text_.substr(chunk.begin, chunk.end - chunk.begin));
    const size_t width = header_.header.fields.size();
    CRecordSplitter splitter(header_.file, text_, options_.separator, chunk.begin, chunk.line, chunk.end);
    CCsvRecord record;
    try {
      while (splitter.Next(record)) {
        CheckFieldCount(header_.file, record, width);
        if (chunk.records++ == 0) Reserve(chunk, splitter.Position());
        if (!layout_) continue;  // the structure alone
        if (chunk.records % CDataSet::kCancelCheckInterval == 0 && CancelRequested()) {
          chunk.cancelled = true;
          return;
        }
        if (chunk.conversion) FindText(record, chunk);
        else Convert(record, chunk);
      }
    } catch (const CInputError&) {
      chunk.structural = std::current_exception();
    }
  }

 private:
  // Room for the part's records, estimated from the first one's length.
  void Reserve(CChunk& chunk, size_t firstEnd) const {
    if (!layout_) return;
    const size_t first = std::max<size_t>(1, firstEnd - chunk.begin);
    const size_t records = (chunk.end - chunk.begin) / first * 5 / 4 + 16;
    chunk.lines.reserve(records);
    chunk.missing.reserve(records);
    if (layout_->idColumn != std::string::npos) chunk.labels.reserve(records);
    chunk.values.reserve(records * layout_->columns.size());
    chunk.texts.reserve(records * layout_->textColumns.size());
  }

  // A row holding field at column alone, for the serial field parsers'
  // messages.
  static CCsvRow RowFor(const CCsvRecord& record, size_t column) {
    CCsvRow row;
    row.line = record.line;
    row.fields.resize(column + 1);
    row.fields[column] = std::string(record.fields[column]);
    return row;
  }

  // Notes the field of automatic column v of record that is not a number,
  // when it is the part's first.
  void NoteText(const CCsvRecord& record, size_t v, CChunk& chunk) const {
    if (chunk.textFound.empty()) chunk.textFound.resize(layout_->columns.size());
    if (!chunk.textFound[v])
      chunk.textFound[v] = CTextFound{layout_->columns[v], record.line,
                                      std::string(record.fields[layout_->columns[v]])};
  }

  // After a fault in the part: the automatic columns are still looked at,
  // as the serial reader looks at every row for text in them.
  void FindText(const CCsvRecord& record, CChunk& chunk) const {
    for (size_t v = 0; v < layout_->columns.size(); ++v) {
      if (!layout_->automatic[v]) continue;
      const std::string_view field = record.fields[layout_->columns[v]];
      if (IsTextField(field, options_.decimal)) NoteText(record, v, chunk);
    }
  }

  void Convert(const CCsvRecord& record, CChunk& chunk) const {
    const CDataLayout& layout = *layout_;
    const size_t index = chunk.lines.size();
    chunk.lines.push_back(record.line);
    if (layout.idColumn != std::string::npos) {
      const std::string_view label = CaseLabelOf(record.fields[layout.idColumn]);
      if (label.empty()) {
        try {
          RefuseEmptyCaseLabel(header_.file, record.line, layout.idColumn);
        } catch (const CInputError&) {
          chunk.conversion = std::current_exception();
          chunk.conversionRecord = index;
          chunk.conversionAtId = true;
          FindText(record, chunk);
          return;
        }
      }
      chunk.labels.emplace_back(label);
    }
    bool missing = false;
    for (const CDataLayout::CSource& source : layout.variables) {
      const size_t column = source.categorical ? layout.textColumns[source.index] : layout.columns[source.index];
      if (!IsMissingField(record.fields[column])) continue;
      if (!missing && chunk.missingColumn == 0) {
        chunk.missingColumn = static_cast<int>(column) + 1;
        chunk.missingLabel = header_.header.fields[column];
      }
      missing = true;
      break;
    }
    const size_t numVariables = layout.columns.size();
    const size_t start = chunk.values.size();
    chunk.values.resize(start + numVariables);
    for (size_t v = 0; v < numVariables; ++v) {
      const size_t column = layout.columns[v];
      const std::string_view field = record.fields[column];
      if (IsMissingField(field)) {
        chunk.values[start + v] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      std::optional<double> value = TryParseNumber(field, options_.decimal);
      if (!value && layout.automatic[v] && IsTextField(field, options_.decimal)) {
        NoteText(record, v, chunk);
        value = std::numeric_limits<double>::quiet_NaN();
      }
      if (!value) {
        try {
          value = ParseNumberField(header_, RowFor(record, column), column, options_.decimal);
        } catch (const CInputError&) {
          chunk.conversion = std::current_exception();
          chunk.conversionRecord = index;
          chunk.conversionAtId = false;
          FindText(record, chunk);
          return;
        }
      }
      chunk.values[start + v] = *value;
    }
    for (size_t column : layout.textColumns) chunk.texts.emplace_back(record.fields[column]);
    chunk.missing.push_back(missing ? 1 : 0);
  }

  const CCsvTable& header_;
  const std::optional<CDataLayout>& layout_;
  const CDataSetOptions& options_;
  std::string_view text_;
};

// Raises the repeat of a case label among the first limit converted
// records, as the serial reader finds it: the first record whose label an
// earlier one holds.
void CheckUniqueLabels(const std::string& path, const std::vector<CChunk>& chunks, size_t idColumn,
                       size_t limit) {
  // Labels in strictly increasing order by length, then bytes (as case
  // numbers 1, 2, ... 10 are) cannot repeat: no table is needed.
  bool increasing = true;
  std::string_view previous;
  size_t seen = 0;
  for (const CChunk& chunk : chunks) {
    for (size_t i = 0; i < chunk.labels.size() && seen < limit && increasing; ++i, ++seen) {
      const std::string_view label = chunk.labels[i];
      increasing = seen == 0 || label.size() > previous.size() ||
                   (label.size() == previous.size() && label > previous);
      previous = label;
    }
  }
  if (increasing) return;
  std::unordered_map<std::string_view, int> lineOfCase;
  lineOfCase.reserve(limit);
  seen = 0;
  for (const CChunk& chunk : chunks) {
    for (size_t i = 0; i < chunk.labels.size() && seen < limit; ++i, ++seen) {
      const auto [earlier, inserted] = lineOfCase.emplace(chunk.labels[i], chunk.lines[i]);
      if (!inserted) RefuseRepeatedCaseLabel(path, chunk.lines[i], idColumn, chunk.labels[i], earlier->second);
    }
  }
}

}  // namespace

CDataSet CDataSet::Load(const std::string& path, const CDataSetOptions& options, int32_t threads,
                        int32_t chunks) {
  return CDataFileReader::Read(path, options, threads, chunks);
}

CDataSet CDataFileReader::Read(const std::string& path, const CDataSetOptions& options,
                               int32_t threads, int32_t chunkCount) {
  const char separator = options.separator;
  // Threads for about 256 KiB each at least: for the reading as the file's
  // size promises, for the rest as its text turned out.
  std::unique_ptr<CDataFileText> read;
  {
    CThreadPool readers(ThreadsFor(threads, RegularFileBytes(path), kChunkBytes));
    read = std::make_unique<CDataFileText>(path, separator, options.digest, readers);
  }
  CDataFileText& file = *read;
  const std::string_view text = file.Text();
  CThreadPool pool(ThreadsFor(threads, text.size(), kChunkBytes));

  // The header. Every fault of the text comes before it, as the whole text is
  // checked before it is split.
  CCsvTable header;
  header.file = path;
  size_t bodyStart = 0;
  int bodyLine = 1;
  try {
    CRecordSplitter splitter(path, text, separator);
    CCsvRecord record;
    if (!splitter.Next(record)) throw CInputError(path + ": the file is empty (no header row)");
    header.header = RowOf(record);
    if (header.header.fields.size() == 1 && separator == ',') CheckSemicolonHeader(header);
    bodyStart = splitter.Position();
    bodyLine = splitter.Line();
  } catch (const CInputError&) {
    CheckUtf8Text(path, text);
    throw;
  }
  std::optional<CDataLayout> layout;
  std::exception_ptr layoutError;
  try {
    layout = DataLayoutOf(header, options);
  } catch (const CInputError&) {
    layoutError = std::current_exception();
  }

  const size_t bodyBytes = text.size() - bodyStart;
  int32_t count = chunkCount > 0 ? chunkCount
                  : pool.Threads() == 1
                      ? 1
                      : static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(pool.Threads()) * kChunksPerThread,
                                                              bodyBytes / kChunkBytes + 1));
  count = static_cast<int32_t>(std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(count), bodyBytes)));
  std::vector<CChunk> chunks = SplitBody(text, bodyStart, bodyLine, count, pool);

  // Part 0 computes the digest, the others parse one part each.
  std::string sha256;
  {
    const CChunkParser parser(header, layout, options, text);
    pool.Run(static_cast<int32_t>(chunks.size()) + 1, [&](int32_t part) {
      if (part == 0) sha256 = file.FinishDigest();
      else parser.Parse(chunks[static_cast<size_t>(part) - 1]);
    });
  }

  // The faults in the order the serial reader looks for them.
  for (const CChunk& chunk : chunks)
    if (chunk.cancelled) throw CCancelledError("reading " + path);
  CheckCancel("reading " + path);
  if (!IsUtf8Text(std::string_view(text).substr(0, bodyStart))) CheckUtf8Text(path, text);
  for (const CChunk& chunk : chunks)
    if (chunk.badText) CheckUtf8Text(path, std::string_view(text).substr(0, chunk.end));
  for (const CChunk& chunk : chunks)
    if (chunk.structural) std::rethrow_exception(chunk.structural);
  if (layoutError) std::rethrow_exception(layoutError);

  // The columns picked by default that hold text become descriptors: the
  // parts are converted again with them as such.
  std::vector<CTextFound> found;
  for (size_t v = 0; v < layout->columns.size(); ++v)
    for (const CChunk& chunk : chunks)
      if (!chunk.textFound.empty() && chunk.textFound[v]) {
        found.push_back(*chunk.textFound[v]);
        break;
      }
  std::vector<std::string> notes;
  if (!found.empty()) {
    std::sort(found.begin(), found.end(),
              [](const CTextFound& a, const CTextFound& b) { return a.column < b.column; });
    std::vector<size_t> columns;
    for (const CTextFound& f : found) columns.push_back(f.column);
    layout = DataLayoutOf(header, options, columns);
    notes.push_back(TextColumnsNote(header.header.fields, found));
    for (CChunk& chunk : chunks) {
      CChunk again;
      again.begin = chunk.begin;
      again.end = chunk.end;
      again.line = chunk.line;
      chunk = std::move(again);
    }
    const CChunkParser parser(header, layout, options, text);
    pool.Run(static_cast<int32_t>(chunks.size()), [&](int32_t part) { parser.Parse(chunks[static_cast<size_t>(part)]); });
    for (const CChunk& chunk : chunks)
      if (chunk.cancelled) throw CCancelledError("reading " + path);
    CheckCancel("reading " + path);
  }

  size_t records = 0;
  for (const CChunk& chunk : chunks) records += chunk.records;
  if (records == 0) throw CInputError(path + ": the file holds a header but no cases");
  const bool hasId = layout->idColumn != std::string::npos;
  size_t before = 0;  // converted records before the chunk
  for (const CChunk& chunk : chunks) {
    if (chunk.conversion) {
      // A repeated case label comes before a bad value on the same record.
      if (hasId) CheckUniqueLabels(path, chunks, layout->idColumn,
                                   before + chunk.conversionRecord + (chunk.conversionAtId ? 0 : 1));
      std::rethrow_exception(chunk.conversion);
    }
    before += chunk.lines.size();
  }
  if (hasId) CheckUniqueLabels(path, chunks, layout->idColumn, records);

  // The records in one piece: the text goes first, so that the parts'
  // values and the block they are copied into are the largest things held.
  file.Release();
  CRawRecords raw;
  raw.notes = std::move(notes);
  raw.lines.reserve(records);
  raw.missing.reserve(records);
  if (hasId) raw.labels.reserve(records);
  raw.texts.reserve(records * layout->textColumns.size());
  std::vector<size_t> valueStart(chunks.size() + 1, 0);
  for (size_t c = 0; c < chunks.size(); ++c) {
    CChunk& chunk = chunks[c];
    if (raw.missingColumn == 0 && chunk.missingColumn != 0) {
      raw.missingColumn = chunk.missingColumn;
      raw.missingLabel = chunk.missingLabel;
    }
    raw.lines.insert(raw.lines.end(), chunk.lines.begin(), chunk.lines.end());
    raw.missing.insert(raw.missing.end(), chunk.missing.begin(), chunk.missing.end());
    for (std::string& label : chunk.labels) raw.labels.push_back(std::move(label));
    for (std::string& field : chunk.texts) raw.texts.push_back(std::move(field));
    std::vector<std::string>().swap(chunk.labels);
    std::vector<std::string>().swap(chunk.texts);
    valueStart[c + 1] = valueStart[c] + chunk.values.size();
  }
  raw.values.resize(valueStart.back());
  pool.Run(static_cast<int32_t>(chunks.size()), [&](int32_t c) {
    CChunk& chunk = chunks[static_cast<size_t>(c)];
    std::copy(chunk.values.begin(), chunk.values.end(), raw.values.begin() + static_cast<long>(valueStart[static_cast<size_t>(c)]));
    std::vector<double>().swap(chunk.values);
  });
  return CDataSetBuilder::Build(path, sha256, header.header.fields, header.info, *layout, options,
                                std::move(raw));
}
