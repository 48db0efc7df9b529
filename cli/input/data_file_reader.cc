#include "cli/input/data_file_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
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
  std::vector<int32_t> numbers;  // per converted record, with an id column
  std::vector<uint8_t> missing;  // per converted record: it has a missing value
  std::vector<double> values;    // the values of the converted records without one
  int missingColumn = 0;     // the first missing field of the first such record
  std::string missingLabel;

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
        if (!layout_ || chunk.conversion) continue;  // the structure alone
        if (chunk.records % CDataSet::kCancelCheckInterval == 0 && CancelRequested()) {
          chunk.cancelled = true;
          return;
        }
        Convert(record, chunk);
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
    if (layout_->idColumn != std::string::npos) chunk.numbers.reserve(records);
    chunk.values.reserve(records * layout_->columns.size());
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

  void Convert(const CCsvRecord& record, CChunk& chunk) const {
    const CDataLayout& layout = *layout_;
    const size_t index = chunk.lines.size();
    chunk.lines.push_back(record.line);
    if (layout.idColumn != std::string::npos) {
      std::optional<int32_t> number = TryParseInteger(record.fields[layout.idColumn]);
      if (!number) {
        try {
          number = ParseIntegerField(header_, RowFor(record, layout.idColumn), layout.idColumn,
                                     "case number");
        } catch (const CInputError& e) {
          chunk.conversion = std::make_exception_ptr(CInputError(WithIdHint(e.what())));
          chunk.conversionRecord = index;
          chunk.conversionAtId = true;
          return;
        }
      }
      chunk.numbers.push_back(*number);
    }
    const size_t numVariables = layout.columns.size();
    const size_t start = chunk.values.size();
    chunk.values.resize(start + numVariables);
    bool missing = false;
    for (size_t v = 0; v < numVariables; ++v) {
      const size_t column = layout.columns[v];
      const std::string_view field = record.fields[column];
      if (IsMissingField(field)) {
        if (!missing && chunk.missingColumn == 0) {
          chunk.missingColumn = static_cast<int>(column) + 1;
          chunk.missingLabel = header_.header.fields[column];
        }
        missing = true;
        continue;
      }
      std::optional<double> value = TryParseNumber(field, options_.decimal);
      if (!value) {
        try {
          value = ParseNumberField(header_, RowFor(record, column), column, options_.decimal);
        } catch (const CInputError&) {
          chunk.conversion = std::current_exception();
          chunk.conversionRecord = index;
          chunk.conversionAtId = false;
          return;
        }
      }
      chunk.values[start + v] = *value;
    }
    chunk.missing.push_back(missing ? 1 : 0);
    if (missing) chunk.values.resize(start);
  }

  const CCsvTable& header_;
  const std::optional<CDataLayout>& layout_;
  const CDataSetOptions& options_;
  std::string_view text_;
};

// Raises the repeat of a case number among the first limit converted
// records, as the serial reader finds it: the first record whose number an
// earlier one holds.
void CheckUniqueNumbers(const std::string& path, const std::vector<CChunk>& chunks, size_t idColumn,
                        size_t limit) {
  bool increasing = true;
  int64_t previous = INT64_MIN;
  size_t seen = 0;
  for (const CChunk& chunk : chunks) {
    for (size_t i = 0; i < chunk.numbers.size() && seen < limit && increasing; ++i, ++seen) {
      increasing = chunk.numbers[i] > previous;
      previous = chunk.numbers[i];
    }
  }
  if (increasing) return;
  std::unordered_map<int32_t, int> lineOfCase;
  lineOfCase.reserve(limit);
  seen = 0;
  for (const CChunk& chunk : chunks) {
    for (size_t i = 0; i < chunk.numbers.size() && seen < limit; ++i, ++seen) {
      const auto [earlier, inserted] = lineOfCase.emplace(chunk.numbers[i], chunk.lines[i]);
      if (!inserted) RefuseRepeatedCaseNumber(path, chunk.lines[i], idColumn, chunk.numbers[i], earlier->second);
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
  const CChunkParser parser(header, layout, options, text);
  std::string sha256;
  pool.Run(static_cast<int32_t>(chunks.size()) + 1, [&](int32_t part) {
    if (part == 0) sha256 = file.FinishDigest();
    else parser.Parse(chunks[static_cast<size_t>(part) - 1]);
  });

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
  size_t records = 0;
  for (const CChunk& chunk : chunks) records += chunk.records;
  if (records == 0) throw CInputError(path + ": the file holds a header but no cases");
  const bool hasId = layout->idColumn != std::string::npos;
  size_t before = 0;  // converted records before the chunk
  for (const CChunk& chunk : chunks) {
    if (chunk.conversion) {
      // A repeated case number comes before a bad value on the same record.
      if (hasId) CheckUniqueNumbers(path, chunks, layout->idColumn,
                                    before + chunk.conversionRecord + (chunk.conversionAtId ? 0 : 1));
      std::rethrow_exception(chunk.conversion);
    }
    before += chunk.lines.size();
  }
  if (hasId) CheckUniqueNumbers(path, chunks, layout->idColumn, records);
  std::vector<int> missingLines;
  int missingColumn = 0;
  std::string missingLabel;
  for (const CChunk& chunk : chunks) {
    if (missingColumn == 0 && chunk.missingColumn != 0) {
      missingColumn = chunk.missingColumn;
      missingLabel = chunk.missingLabel;
    }
    for (size_t i = 0; i < chunk.missing.size(); ++i)
      if (chunk.missing[i]) missingLines.push_back(chunk.lines[i]);
  }
  if (!missingLines.empty() && !options.dropMissing)
    RefuseMissingValues(path, missingLines, missingColumn, missingLabel);
  if (missingLines.size() == records) RefuseAllMissing(path, missingLines);

  // The data set: the text goes first, so that the parts' values and the
  // block they are copied into are the largest things held.
  file.Release();
  CDataSet data;
  data.file_ = path;
  data.sha256_ = sha256;
  data.idLabel_ = layout->idLabel;
  data.labels_ = layout->labels;
  data.wideLabels_ = layout->wideLabels;
  const size_t numVariables = layout->columns.size();
  const size_t kept = records - missingLines.size();
  data.caseNumbers_.reserve(kept);
  data.fileCaseNumbers_.reserve(records);
  data.fileCaseIndex_.reserve(records);
  std::vector<size_t> valueStart(chunks.size() + 1, 0);
  size_t row = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    const CChunk& chunk = chunks[c];
    for (size_t i = 0; i < chunk.lines.size(); ++i, ++row) {
      const int32_t number = hasId ? chunk.numbers[i] : static_cast<int32_t>(row + 1);
      data.fileCaseNumbers_.push_back(number);
      if (chunk.missing[i]) {
        data.droppedCaseNumbers_.push_back(number);
        data.droppedLines_.push_back(chunk.lines[i]);
        data.fileCaseIndex_.push_back(-1);
        continue;
      }
      data.fileCaseIndex_.push_back(static_cast<int32_t>(data.caseNumbers_.size()));
      data.caseNumbers_.push_back(number);
    }
    valueStart[c + 1] = valueStart[c] + chunk.values.size();
  }
  data.values_.resize(kept * numVariables);
  pool.Run(static_cast<int32_t>(chunks.size()), [&](int32_t c) {
    CChunk& chunk = chunks[static_cast<size_t>(c)];
    std::copy(chunk.values.begin(), chunk.values.end(), data.values_.begin() + static_cast<long>(valueStart[static_cast<size_t>(c)]));
    std::vector<double>().swap(chunk.values);
  });
  return data;
}
