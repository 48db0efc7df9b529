#pragma once
// CDataSet: the cases of a data file as the engines take them (the variable
// labels, and per case its number and one value per variable), with what the
// outputs show beside them: each case's label, the columns that are not
// analysed (descriptors), the coding of the categorical variables and the
// means that stood in for missing values.
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/session/cancel_signal.h"
#include "foundation/vector.h"
#include "model/case_store.h"

struct CCsvTable;

// An allocator that leaves the elements of a growing vector of doubles
// uninitialised, so that a large block is written only once, by the threads
// that fill it.
template <typename T>
struct CDefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = CDefaultInitAllocator<U>;
  };
  CDefaultInitAllocator() = default;
  template <typename U>
  CDefaultInitAllocator(const CDefaultInitAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// What a case with a missing value (an empty field, NA or NaN) gets.
enum class EMissing {
  kRefuse,  // the file is refused, naming the lines
  kDrop,    // the case is left out of the analysis
  kMean,    // the value is replaced by its variable's mean over the cases that have it
};

struct CDataSetOptions {
  bool noId = false;               // label the cases 1, 2, ... instead of reading column 1
  std::string idColumn;            // the case label column by its header; empty: the first
  std::vector<std::string> vars;   // variable columns to use, in this order; empty: all
  std::string varsSource = "--vars";  // who named vars, for the messages ("the model")
  std::vector<std::string> exclude;  // columns left out of "all" (with vars empty)
  // Variables coded as one 0/1 indicator per level (they are analysed even
  // when vars is given and does not name them).
  std::vector<std::string> categorical;
  // Fixed levels per categorical variable (zolv assign: the model's coding);
  // a level outside them is refused. Empty: the levels found in the file.
  std::map<std::string, std::vector<std::string>> levels;
  // Fixed means per variable for missing values (zolv assign: the model's);
  // empty: computed from the file.
  std::map<std::string, double> means;
  std::string sheet;               // workbooks: the sheet by name or 1-based number; empty: the first
  char separator = ',';            // field separator
  char decimal = '.';              // decimal mark of the values
  EMissing missing = EMissing::kRefuse;
  bool digest = true;              // compute the file's SHA-256 (Sha256()); false leaves it empty
};

// A column of the file that is not analysed, kept for the profiles: numeric
// when every field that is not missing is a number.
struct CDescriptor {
  std::string name;      // the column's header
  std::string label;     // its longer description (a variable label of a statistics file), or empty
  bool numeric = false;
  std::vector<double> numbers;     // numeric: per case analysed, NaN where missing
  std::vector<std::string> texts;  // text: per case analysed, as read ("" where empty)
  std::map<double, std::string> valueLabels;  // a statistics file's labels of its values
};

// The coding of a categorical variable: indicators Labels()[first ..
// first + levels.size()), one per level, named VAR=LEVEL.
struct CCategoricalCoding {
  std::string variable;
  std::vector<std::string> levels;  // sorted: by value when every level is a number, else by text
  size_t first = 0;
};

class CDataSet {
 public:
  friend class CDataFileReader;
  friend class CDataSetBuilder;

  // Cases handled between two looks at the Ctrl-C flag.
  static constexpr size_t kCancelCheckInterval = 4096;

  // Reads path: a header row, then one row per case; the first column (or
  // the one options.idColumn names) holds the case labels unless
  // options.noId (an empty first header cell, as R writes its row names,
  // is never a variable). The variables are the columns options.vars
  // names, or every other column less options.exclude, of which those that
  // hold text become descriptors; options.categorical are coded as
  // indicators. Labels are any text, unique. A case with a missing value is
  // handled as options.missing says (dropped ones are listed in
  // DroppedLines()). Raises CInputError for any fault, naming file, line
  // and column; a file without any case to analyse is refused too. A
  // Ctrl-C while loading raises CCancelledError("reading PATH").
  // The file is checked and split into records in parts of about equal
  // size, on threads threads (0: every core, 1: the calling thread only),
  // in chunks parts (0: chosen from the threads and the size); the cases,
  // and the fault reported first, do not depend on either.
  static CDataSet Load(const std::string& path, const CDataSetOptions& options,
                       int32_t threads = 1, int32_t chunks = 0);
  // The data file in any format zolv reads, told by its contents: CSV, TSV
  // and other delimited text through Load; gzip-compressed text, text on
  // standard input (path "-"), Excel workbooks (options.sheet), SPSS, Stata
  // and SAS files read whole and converted as FromTable converts.
  static CDataSet Open(const std::string& path, const CDataSetOptions& options, int32_t threads = 1);
  // The same on the calling thread, the straightforward way: the whole file
  // as a table of text fields (CCsvReader::ReadFile), then converted row by
  // row. Kept as the reference that Load is tested against.
  static CDataSet LoadSerial(const std::string& path, const CDataSetOptions& options);
  // The data set of a table already read (a workbook, a statistics file, a
  // decompressed or piped CSV), converted as LoadSerial converts.
  static CDataSet FromTable(const CCsvTable& table, const CDataSetOptions& options);

  const std::string& File() const { return file_; }
  // The SHA-256 of the file's bytes as read, in hex; empty when the options
  // asked for none (Load only).
  const std::string& Sha256() const { return sha256_; }
  // The header of the case label column; empty with --no-id (or an unnamed column).
  const std::string& IdLabel() const { return idLabel_; }
  // The name of the first column of memberships.csv: IdLabel(), or "case".
  std::string IdName() const { return idLabel_.empty() ? "case" : idLabel_; }
  // The labels as written in the header (UTF-8) and as the engines take them.
  const std::vector<std::string>& Labels() const { return labels_; }
  const std::vector<std::wstring>& WideLabels() const { return wideLabels_; }
  int32_t NumCases() const { return static_cast<int32_t>(caseNumbers_.size()); }
  int32_t NumVariables() const { return static_cast<int32_t>(labels_.size()); }
  // The numbers the engines take: 1..NumCases() in file order.
  const std::vector<int32_t>& CaseNumbers() const { return caseNumbers_; }
  // The label of each case analysed, in file order (with --no-id its line
  // among the file's cases, from 1).
  const std::vector<std::string>& CaseLabels() const { return caseLabels_; }
  // The values of case i, in variable order.
  const double* Values(int32_t i) const {
    return values_.data() + static_cast<size_t>(i) * labels_.size();
  }

  // The cases left out for missing values: their labels and lines.
  const std::vector<std::string>& DroppedCaseLabels() const { return droppedCaseLabels_; }
  const std::vector<int>& DroppedLines() const { return droppedLines_; }
  // Every case of the file in file order, kept or dropped: its label, and
  // its index among the kept cases or -1 when it was dropped.
  const std::vector<std::string>& FileCaseLabels() const {
    return fileCaseLabels_.empty() ? caseLabels_ : fileCaseLabels_;
  }
  const std::vector<int32_t>& FileCaseIndex() const { return fileCaseIndex_; }

  // The columns not analysed, in file order, for the cases analysed.
  const std::vector<CDescriptor>& Descriptors() const { return descriptors_; }
  // The categorical variables in variable order.
  const std::vector<CCategoricalCoding>& Categoricals() const { return categoricals_; }
  // Per variable (indicators included), the value that replaced a missing
  // one (EMissing::kMean), and how many values it replaced; empty otherwise.
  const std::vector<double>& ImputedMeans() const { return imputedMeans_; }
  const std::vector<int64_t>& ImputedCounts() const { return imputedCounts_; }
  // The columns that make the variables, in order: a categorical column
  // once, for all its indicators.
  std::vector<std::string> SourceVariables() const;
  // Per variable, its longer description from a statistics file, or empty;
  // and the labels of its values (indicators: none).
  const std::vector<std::string>& VariableDescriptions() const { return variableDescriptions_; }
  const std::vector<std::map<double, std::string>>& ValueLabels() const { return valueLabels_; }
  // Notes for the user about the reading (text columns left out, dates
  // read as numbers), one line each.
  const std::vector<std::string>& Notes() const { return notes_; }

  // Replaces every value x of variable v by (x - center[v]) / scale[v], and
  // keeps center and scale.
  // The cases are shared out over threads threads (0: every core).
  void Rescale(const std::vector<double>& center, const std::vector<double>& scale,
               int32_t threads = 1);
  // The rescaling applied: the values are (raw - Center()[v]) / Scale()[v];
  // empty before Rescale (the values are the raw ones).
  const std::vector<double>& Center() const { return center_; }
  const std::vector<double>& Scale() const { return scale_; }

  // Checks that a side file with one row per case (user starts, custom
  // ensemble) has exactly one row per case of this data set, in the same
  // order, with the label in its first column equal to the case's.
  void CheckRowsMatchCases(const CCsvTable& table) const;

  // Hands the labels and the cases, in file order, to an engine's computation
  // class. A Ctrl-C meanwhile raises CCancelledError("reading FILE").
  template <typename Engine>
  void FeedTo(Engine& engine) const {
    engine.SetVariableLabels(wideLabels_);
    const int32_t numVariables = NumVariables();
    engine.ReserveCases(NumCases(), numVariables);
    TVector<double> values(numVariables);
    for (int32_t i = 0; i < NumCases(); ++i) {
      if (i % kCancelCheckInterval == 0) CheckCancel("reading " + file_);
      const double* row = Values(i);
      for (int32_t v = 0; v < numVariables; ++v) values[v] = row[v];
      engine.AddCase(caseNumbers_[static_cast<size_t>(i)], values);
    }
    CheckCancel("reading " + file_);
  }

  // FeedTo, then lets go of the value block while the engine holds the same
  // values, so that the estimation does not run beside a second copy of the
  // data: Values() must not be read until TakeBackValues has copied them back.
  template <typename Engine>
  void LendTo(Engine& engine) {
    FeedTo(engine);
    decltype(values_)().swap(values_);
  }
  // Copies the values back from the case store of the engine that LendTo fed
  // (the cases shared out over threads threads, 0: every core).
  // REQUIRES: the store holds this data set's cases as fed.
  void TakeBackValues(const CCaseStore& store, int32_t threads);

 private:
  std::string file_;
  std::string sha256_;
  std::string idLabel_;
  std::vector<std::string> labels_;
  std::vector<std::wstring> wideLabels_;
  std::vector<int32_t> caseNumbers_;
  std::vector<std::string> caseLabels_;
  std::vector<int> caseLines_;  // the line of each case in file_; empty where unknown
  std::vector<double, CDefaultInitAllocator<double>> values_;  // row-major, NumVariables() per case
  std::vector<std::string> droppedCaseLabels_;
  std::vector<int> droppedLines_;
  std::vector<std::string> fileCaseLabels_;
  std::vector<int32_t> fileCaseIndex_;
  std::vector<CDescriptor> descriptors_;
  std::vector<CCategoricalCoding> categoricals_;
  std::vector<double> imputedMeans_;
  std::vector<int64_t> imputedCounts_;
  std::vector<std::string> variableDescriptions_;
  std::vector<std::map<double, std::string>> valueLabels_;
  std::vector<std::string> notes_;
  std::vector<double> center_;
  std::vector<double> scale_;
};
