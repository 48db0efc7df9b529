/*
 * Renders a finished run as an xlsx workbook and returns its bytes. FormatWorkbook reserves a
 * temporary file, opens a CWorkbook on it, lets one function per sheet fill its sheet from the
 * deliverable, closes the book and reads the file back. The sheet functions share the book's cell
 * formats and go through Text and Number, or straight to the library for plain counts. The book is
 * in the library's constant-memory mode, where starting a new row flushes the previous one, so a
 * sheet has to be written from top to bottom; cells within a row may come in any order.
 */
#include "cli/output/workbook_file.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/input/input_error.h"

namespace {

// The workbook being written, with the formats every sheet shares.
class CWorkbook {
 public:
  // If the book cannot be made the constructor throws before a format is added, and the destructor
  // does not run for a half-built object. The formats belong to the book and are freed with it.
  explicit CWorkbook(const std::string& path) {
    lxw_workbook_options options = {};
    // Rows go to temporary files as they are written: a large Memberships
    // sheet does not sit in memory.
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (book_ == nullptr) throw CInputError("results.xlsx: cannot be created");
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    title_ = workbook_add_format(book_);
    format_set_bold(title_);
    format_set_font_size(title_, 13);
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    format_set_bottom(header_, LXW_BORDER_THIN);
    format_set_align(header_, LXW_ALIGN_CENTER);
    decimals_ = workbook_add_format(book_);
    format_set_num_format(decimals_, "0.00");
    precise_ = workbook_add_format(book_);
    format_set_num_format(precise_, "0.0000");
    general_ = workbook_add_format(book_);
    format_set_num_format(general_, "General");
    percent_ = workbook_add_format(book_);
    format_set_num_format(percent_, "0.0%");
    spread_ = workbook_add_format(book_);
    format_set_num_format(spread_, "0.00");
    format_set_italic(spread_);
    format_set_font_color(spread_, 0x666666);
    scientific_ = workbook_add_format(book_);
    format_set_num_format(scientific_, "0.00E+00");
  }
  // Reached with an open book when a sheet function throws before Close; the book is then closed
  // to free it and the error code is dropped, since a destructor must not throw.
  ~CWorkbook() {
    if (book_ != nullptr) workbook_close(book_);
  }
  CWorkbook(const CWorkbook&) = delete;
  CWorkbook& operator=(const CWorkbook&) = delete;

  lxw_worksheet* Sheet(const char* name) { return workbook_add_worksheet(book_, name); }
  // Writes the file; raises CInputError when it cannot.
  void Close() {
    // workbook_close frees the book even when it reports an error, so book_ is cleared before the
    // throw; otherwise the destructor would close it a second time.
    const lxw_error error = workbook_close(book_);
    book_ = nullptr;
    if (error != LXW_NO_ERROR)
      throw CInputError(std::string("results.xlsx: cannot be written (") + lxw_strerror(error) + ")");
  }

  lxw_format *bold_, *title_, *header_, *decimals_, *precise_, *general_, *percent_, *spread_,
      *scientific_;

 private:
  lxw_workbook* book_ = nullptr;
};

void Text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text,
          lxw_format* format = nullptr) {
  worksheet_write_string(sheet, row, col, text.c_str(), format);
}

// A number, or an empty cell for a figure that does not apply (NaN).
void Number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value,
            lxw_format* format = nullptr) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    Text(sheet, row, col, value > 0 ? "inf" : "-inf");
    return;
  }
  worksheet_write_number(sheet, row, col, value, format);
}

void Headers(lxw_worksheet* sheet, lxw_row_t row, const std::vector<std::string>& names,
             lxw_format* format) {
  for (size_t c = 0; c < names.size(); ++c) Text(sheet, row, static_cast<lxw_col_t>(c), names[c], format);
}

// A colour scale from blue (lowest) through white to red (highest) across
// the cells of one row.
void ColourScale(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t first, lxw_col_t last) {
  // With one segment there is nothing to compare and the row stays uncoloured.
  if (last <= first) return;
  lxw_conditional_format scale = {};
  scale.type = LXW_CONDITIONAL_3_COLOR_SCALE;
  scale.min_color = 0x5B8FD6;
  scale.mid_color = 0xFFFFFF;
  scale.max_color = 0xE06C5A;
  worksheet_conditional_format_range(sheet, row, first, row, last, &scale);
}

// Counts members per group. Negative memberships are unassigned cases and are skipped, so the
// sizes can add up to less than the number of cases; other values must be below s.k, since they
// serve as indexes.
std::vector<int64_t> Sizes(const CSolutionResult& s) {
  std::vector<int64_t> sizes(static_cast<size_t>(s.k), 0);
  for (int32_t i = 0; i < s.memberships.Size(); ++i)
    if (s.memberships[i] >= 0) ++sizes[static_cast<size_t>(s.memberships[i])];
  return sizes;
}

void SummarySheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Summary");
  Text(sheet, 0, 0, "Summary across numbers of groups (" + d.engine + ", on the data as analysed)", book.title_);
  Headers(sheet, 2,
          {"Groups", "Reproducibility", "Agreeing", "Replications", "Within SS", "Lowest SS",
           "Calinski-Harabasz", "Silhouette", "Smallest", "Largest"},
          book.header_);
  lxw_row_t row = 3;
  for (const CClusterQuality& q : d.summary.quality) {
    const CReplicationFigures* f = nullptr;
    for (const CReplicationFigures& r : d.summary.replication)
      if (r.k == q.k) f = &r;
    worksheet_write_number(sheet, row, 0, q.k, nullptr);
    // Identical starts put the word in the Agreeing column and leave Reproducibility empty, as a
    // percentage would suggest evidence that is not there.
    if (f != nullptr && f->identicalStarts) {
      Text(sheet, row, 2, "identical");
    } else if (f != nullptr) {
      Number(sheet, row, 1, f->reproducibility, book.percent_);
      if (f->replications > 0 && f->agreeing >= 0) worksheet_write_number(sheet, row, 2, f->agreeing, nullptr);
    }
    if (f != nullptr && f->replications > 0) worksheet_write_number(sheet, row, 3, f->replications, nullptr);
    Number(sheet, row, 4, q.withinSS, book.decimals_);
    if (f != nullptr) Number(sheet, row, 5, f->lowestWithinSS, book.decimals_);
    if (q.calinskiHarabasz) Number(sheet, row, 6, *q.calinskiHarabasz, book.decimals_);
    if (q.silhouette) Number(sheet, row, 7, *q.silhouette, book.precise_);
    worksheet_write_number(sheet, row, 8, q.smallest, nullptr);
    worksheet_write_number(sheet, row, 9, q.largest, nullptr);
    ++row;
  }
  worksheet_set_column(sheet, 0, 0, 8, nullptr);
  worksheet_set_column(sheet, 1, 9, 16, nullptr);
}

void ProfilesSheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Profiles");
  const CProfiles& p = d.profiles;
  lxw_row_t row = 0;
  Text(sheet, row, 0, "Segment profiles on the file's scale: means (standard deviations below), "
                      "shares of each level", book.title_);
  row += 2;
  size_t next = 0;  // the first profile row of the current k
  for (const CSolutionResult& s : d.solutions) {
    // Columns 0 and 1 hold variable and level, segment g sits in column 1 + g and the whole sample
    // after the last: for k = 3, segments in 2 to 4 and All in 5.
    const lxw_col_t all = static_cast<lxw_col_t>(2 + s.k);
    Text(sheet, row++, 0, std::to_string(s.k) + " groups", book.bold_);
    Text(sheet, row, 0, "Variable", book.header_);
    Text(sheet, row, 1, "Level", book.header_);
    for (int32_t g = 1; g <= s.k; ++g) Text(sheet, row, static_cast<lxw_col_t>(1 + g), "Segment " + std::to_string(g), book.header_);
    Text(sheet, row++, all, "All", book.header_);
    Text(sheet, row, 0, "Cases");
    const std::vector<int64_t> sizes = Sizes(s);
    for (int32_t g = 0; g < s.k; ++g) worksheet_write_number(sheet, row, static_cast<lxw_col_t>(2 + g), static_cast<double>(sizes[static_cast<size_t>(g)]), nullptr);
    worksheet_write_number(sheet, row++, all, s.memberships.Size(), nullptr);
    // The rows of this k, segment-major: rows[segment block][column, level].
    size_t end = next;
    while (end < p.rows.size() && p.rows[end].k == s.k) ++end;
    // The k + 1 blocks are the segments and the whole sample; they must have the same length and
    // list their lines in the same order. With k = 3 and 20 rows there are 5 per block, and line j
    // = 2 is found at offsets 2, 7, 12 and 17 from next.
    const size_t perSegment = (end - next) / static_cast<size_t>(s.k + 1);
    for (size_t j = 0; j < perSegment; ++j) {
      const CProfileRow& first = p.rows[next + j];
      const CProfileColumn& column = p.columns[static_cast<size_t>(first.column)];
      // A negative level marks a numeric variable, which takes two sheet rows, means and spreads;
      // a categorical level takes one row of shares.
      const bool numeric = first.level < 0;
      Text(sheet, row, 0, column.name);
      if (!numeric) Text(sheet, row, 1, column.levels[static_cast<size_t>(first.level)]);
      // Rows are written in order (the sheet streams them): the means, then the spreads.
      for (int32_t pass = 0; pass < (numeric ? 2 : 1); ++pass)
        for (int32_t g = 0; g <= s.k; ++g) {
          const CProfileRow& r = p.rows[next + static_cast<size_t>(g) * perSegment + j];
          // The column follows the row's own segment number, with 0 for the whole sample, so the
          // order of the blocks within a k does not matter.
          const lxw_col_t col = r.segment == 0 ? all : static_cast<lxw_col_t>(1 + r.segment);
          if (pass == 1)
            Number(sheet, row + 1, col, r.sd, book.spread_);
          else
            Number(sheet, row, col, numeric ? r.mean : r.share, numeric ? book.decimals_ : book.percent_);
        }
      // The range ends at the last segment, so the whole-sample figure takes no part in the
      // colours.
      ColourScale(sheet, row, 2, static_cast<lxw_col_t>(1 + s.k));
      row += numeric ? 2 : 1;
    }
    next = end;
    ++row;
  }
  worksheet_set_column(sheet, 0, 0, 22, nullptr);
  worksheet_set_column(sheet, 1, 1, 14, nullptr);
  worksheet_set_column(sheet, 2, 60, 12, nullptr);
}

void TestsSheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Tests");
  Headers(sheet, 0, {"Groups", "Variable", "Test", "Statistic", "df1", "df2", "p"}, book.header_);
  lxw_row_t row = 1;
  for (const CProfileTest& t : d.profiles.tests) {
    worksheet_write_number(sheet, row, 0, t.k, nullptr);
    Text(sheet, row, 1, d.profiles.columns[static_cast<size_t>(t.column)].name);
    Text(sheet, row, 2, t.chiSquare ? "chi-square" : "anova");
    Number(sheet, row, 3, t.statistic, book.decimals_);
    Number(sheet, row, 4, t.df1);
    Number(sheet, row, 5, t.df2);
    Number(sheet, row, 6, t.p, book.scientific_);
    ++row;
  }
  worksheet_set_column(sheet, 0, 6, 14, nullptr);
}

void MembershipsSheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Memberships");
  Text(sheet, 0, 0, d.idName, book.header_);
  for (size_t s = 0; s < d.solutions.size(); ++s)
    Text(sheet, 0, static_cast<lxw_col_t>(1 + s), std::string("k").append(std::to_string(d.solutions[s].k)), book.header_);
  const size_t cases = d.caseLabels.size();
  // Two rows are set aside, for the header and for the closing note: 1048576 - 2 = 1048574 cases
  // fit. With 1048575 cases the note takes the last row and reports 1 more.
  const size_t shown = std::min<size_t>(cases, kWorkbookRowLimit - 2);
  for (size_t i = 0; i < shown; ++i) {
    const lxw_row_t row = static_cast<lxw_row_t>(1 + i);
    Text(sheet, row, 0, d.caseLabels[i]);
    for (size_t s = 0; s < d.solutions.size(); ++s) {
      const int32_t g = d.solutions[s].memberships[static_cast<int32_t>(i)];
      // Groups are zero-based inside and one-based on the sheet, which frees 0 for unassigned
      // cases: -1 becomes 0, 0 becomes 1.
      worksheet_write_number(sheet, row, static_cast<lxw_col_t>(1 + s), g < 0 ? 0 : g + 1, nullptr);
    }
  }
  if (shown < cases)
    Text(sheet, static_cast<lxw_row_t>(1 + shown), 0,
         "... " + std::to_string(cases - shown) + " more cases: see memberships.csv", book.bold_);
  worksheet_freeze_panes(sheet, 1, 1);
}

void MeansSheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Means");
  std::vector<std::string> names = {"k", "group", "size"};
  names.insert(names.end(), d.labels.begin(), d.labels.end());
  Headers(sheet, 0, names, book.header_);
  lxw_row_t row = 1;
  const size_t V = d.labels.size();
  for (const CSolutionResult& s : d.solutions) {
    const std::vector<int64_t> sizes = Sizes(s);
    for (int32_t g = 0; g < s.k; ++g) {
      worksheet_write_number(sheet, row, 0, s.k, nullptr);
      worksheet_write_number(sheet, row, 1, g + 1, nullptr);
      worksheet_write_number(sheet, row, 2, static_cast<double>(sizes[static_cast<size_t>(g)]), nullptr);
      // s.means is one flat array, group after group: with V = 4, variable v = 3 of group g = 1 is
      // element 1 * 4 + 3 = 7. Its column is 3 + 3 = 6, after k, group and size.
      for (size_t v = 0; v < V; ++v)
        Number(sheet, row, static_cast<lxw_col_t>(3 + v), s.means[static_cast<int32_t>(g * V + v)], book.precise_);
      ++row;
    }
  }
}

void ReplicationsSheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Replications");
  Headers(sheet, 0, {"Groups", "Replication", "Start", "Iterations", "Capped", "Within SS", "Score", "Kept"},
          book.header_);
  lxw_row_t row = 1;
  for (const CReplicationRecord& r : d.replications) {
    worksheet_write_number(sheet, row, 0, r.k, nullptr);
    worksheet_write_number(sheet, row, 1, r.replication, nullptr);
    Text(sheet, row, 2, r.start);
    if (r.iterations >= 0) worksheet_write_number(sheet, row, 3, r.iterations, nullptr);
    Text(sheet, row, 4, r.capped ? "yes" : "");
    Number(sheet, row, 5, r.withinSS, book.decimals_);
    Number(sheet, row, 6, r.score, book.percent_);
    Text(sheet, row, 7, r.kept ? "kept" : "", book.bold_);
    ++row;
  }
  // Nothing has been written below the header in this case, so row 1 is free for the message.
  if (d.replications.empty()) Text(sheet, 1, 0, "The " + d.engine + " engine has no replications.");
  worksheet_set_column(sheet, 0, 7, 13, nullptr);
}

void ParametersSheet(CWorkbook& book, const CDeliverable& d) {
  lxw_worksheet* sheet = book.Sheet("Parameters");
  Headers(sheet, 0, {"Parameter", "Value"}, book.header_);
  lxw_row_t row = 1;
  // Captures row by reference and moves it on after the value, so a call fills the next free row
  // and the order of the calls is the order on the sheet.
  const auto line = [&](const std::string& name, const std::string& value) {
    Text(sheet, row, 0, name, book.bold_);
    Text(sheet, row++, 1, value);
  };
  line("engine", d.engine);
  line("data file", d.dataFile);
  line("cases used", std::to_string(d.casesUsed));
  line("cases dropped", std::to_string(d.casesDropped));
  std::string variables;
  for (const std::string& label : d.labels) variables += (variables.empty() ? "" : ", ") + label;
  line("variables", variables);
  line("preparation", d.preparation);
  for (const auto& [name, value] : d.parameters) line(name, value);
  worksheet_set_column(sheet, 0, 0, 22, nullptr);
  worksheet_set_column(sheet, 1, 1, 60, nullptr);
}

}  // namespace

std::string FormatWorkbook(const CDeliverable& deliverable) {
  std::string path = (std::filesystem::temp_directory_path() / "zolv-xlsx-XXXXXX").string();
  // mkstemp replaces the six X in place and creates the file, which reserves the name. The library
  // opens the file by path, so the descriptor is not needed and is closed at once.
  const int fd = mkstemp(path.data());
  if (fd < 0) throw CInputError("results.xlsx: no temporary file can be made");
  close(fd);
  // Declared after mkstemp has fixed the name and before the book, so that on a normal return or
  // an exception the file is removed after the book has let go of it.
  struct CRemove {
    std::string path;
    ~CRemove() { std::remove(path.c_str()); }
  } remove{path};
  {
    CWorkbook book(path);
    SummarySheet(book, deliverable);
    ProfilesSheet(book, deliverable);
    TestsSheet(book, deliverable);
    MembershipsSheet(book, deliverable);
    MeansSheet(book, deliverable);
    ReplicationsSheet(book, deliverable);
    ParametersSheet(book, deliverable);
    // Closing writes the file and has to happen before the read below; it is called here rather
    // than left to the destructor so that a failure is raised.
    book.Close();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in && !in.eof()) throw CInputError("results.xlsx: cannot be read back");
  return bytes.str();
}
