// CDataSet::Open: the data file in whichever format it is, told by its
// contents (data_file_format.h). Delimited text in a regular file goes to
// the parallel reader (CDataSet::Load); everything else is read whole, made
// a table by its format's reader, and converted as the serial reader
// converts (CDataSet::FromTable).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/data/data_set.h"
#include "cli/input/csv_reader.h"
#include "cli/input/data_file_format.h"
#include "cli/input/file_digest.h"
#include "cli/input/gzip_text.h"
#include "cli/input/input_error.h"
#include "cli/input/statistics_file.h"
#include "cli/input/text_file.h"
#include "cli/input/workbook_xls.h"
#include "cli/input/workbook_xlsx.h"

namespace {

// The first bytes of a regular file, or nothing when path is none.
std::optional<std::string> RegularFileHead(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // the reader names the fault
  std::string head(512, '\0');
  const ssize_t got = pread(fd, head.data(), head.size(), 0);
  close(fd);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

// A workbook that came through a pipe, put in a file of its own for the
// library that reads only files.
class CTemporaryCopy {
 public:
  explicit CTemporaryCopy(const std::string& bytes) {
    const char* directory = std::getenv("TMPDIR");
    path_ = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") + "/zolv-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd < 0) throw CInputError("standard input: cannot make a temporary copy of the workbook");
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    close(fd);
    if (written != bytes.size()) {
      unlink(path_.c_str());
      throw CInputError("standard input: cannot make a temporary copy of the workbook");
    }
  }
  ~CTemporaryCopy() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

CDataSet CDataSet::Open(const std::string& path, const CDataSetOptions& options, int32_t threads) {
  const bool piped = path == "-";
  const std::string name = piped ? "standard input" : path;
  if (!piped) {
    if (const std::optional<std::string> head = RegularFileHead(path)) {
      if (DataFormatOf(*head, path) == EDataFormat::kText) {
        if (!options.sheet.empty())
          throw CInputError(path + ": --sheet " + options.sheet + " is for workbooks, and this is a text file");
        return Load(path, options, threads);
      }
    }
  }
  const std::string bytes = ReadTextFile(piped ? "/dev/stdin" : path, [](std::string_view) {});
  const EDataFormat format = DataFormatOf(std::string_view(bytes).substr(0, 512), path);
  if (!options.sheet.empty() && format != EDataFormat::kXlsx && format != EDataFormat::kXls)
    throw CInputError(name + ": --sheet " + options.sheet + " is for workbooks, and this is " +
                      DataFormatName(format));
  CDataSetOptions used = options;
  CCsvTable table;
  switch (format) {
    case EDataFormat::kText:
      table = CCsvReader::Parse(name, bytes, options.separator);
      break;
    case EDataFormat::kGzip:
      table = CCsvReader::Parse(name, InflateGzip(name, bytes), options.separator);
      break;
    case EDataFormat::kXlsx:
      table = ReadXlsxWorkbook(name, bytes, options.sheet);
      used.decimal = '.';
      break;
    case EDataFormat::kXls:
      if (piped) {
        const CTemporaryCopy copy(bytes);
        table = ReadXlsWorkbook(name, copy.Path(), options.sheet);
      } else {
        table = ReadXlsWorkbook(name, path, options.sheet);
      }
      used.decimal = '.';
      break;
    case EDataFormat::kSav:
    case EDataFormat::kDta:
    case EDataFormat::kSas7bdat:
    case EDataFormat::kXport:
      table = ReadStatisticsFile(name, bytes, format);
      used.decimal = '.';
      break;
  }
  if (options.digest) table.sha256 = Sha256Of(bytes);
  CDataSet data = FromTable(table, used);
  data.notes_.insert(data.notes_.begin(), table.notes.begin(), table.notes.end());
  return data;
}
