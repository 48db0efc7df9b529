#pragma once
// CDataSet: the cases of a data file as the engines take them: the variable
// labels, and per case its number and one value per variable.
#include <cstdint>
#include <memory>
#include <new>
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

struct CDataSetOptions {
  bool noId = false;               // number the cases 1, 2, ... instead of reading column 1
  std::string idColumn;            // the case number column by its header; empty: the first
  std::vector<std::string> vars;   // variable columns to use, in this order; empty: all
  std::string varsSource = "--vars";  // who named vars, for the messages ("the model")
  std::vector<std::string> exclude;  // columns left out of "all" (with vars empty)
  char separator = ',';            // field separator
  char decimal = '.';              // decimal mark of the values
  bool dropMissing = false;        // leave out cases with a missing value instead of refusing
  bool digest = true;              // compute the file's SHA-256 (Sha256()); false leaves it empty
};

class CDataSet {
 public:
  friend class CDataFileReader;

  // Cases handled between two looks at the Ctrl-C flag.
  static constexpr size_t kCancelCheckInterval = 4096;

  // Reads path: a header row, then one row per case; the first column (or
  // the one options.idColumn names) holds the case number unless
  // options.noId, every other column (or the ones options.vars names, less
  // options.exclude) a numeric variable. Case numbers must be unique whole
  // numbers. Columns that are not used are not read. A case with a missing
  // value is refused, or with options.dropMissing left out (and listed in
  // DroppedCaseNumbers()). Raises CInputError for any fault, naming file,
  // line and column; a file without any case to analyse is refused too. A
  // Ctrl-C while loading raises CCancelledError("reading PATH").
  // The file is checked and split into records in parts of about equal
  // size, on threads threads (0: every core, 1: the calling thread only),
  // in chunks parts (0: chosen from the threads and the size); the cases,
  // and the fault reported first, do not depend on either.
  static CDataSet Load(const std::string& path, const CDataSetOptions& options,
                       int32_t threads = 1, int32_t chunks = 0);
  // The same on the calling thread, the straightforward way: the whole file
  // as a table of text fields (CCsvReader::ReadFile), then converted row by
  // row. Kept as the reference that Load is tested against.
  static CDataSet LoadSerial(const std::string& path, const CDataSetOptions& options);

  const std::string& File() const { return file_; }
  // The SHA-256 of the file's bytes as read, in hex; empty when the options
  // asked for none (Load only).
  const std::string& Sha256() const { return sha256_; }
  // The header of the case number column; empty with --no-id.
  const std::string& IdLabel() const { return idLabel_; }
  // The labels as written in the header (UTF-8) and as the engines take them.
  const std::vector<std::string>& Labels() const { return labels_; }
  const std::vector<std::wstring>& WideLabels() const { return wideLabels_; }
  int32_t NumCases() const { return static_cast<int32_t>(caseNumbers_.size()); }
  int32_t NumVariables() const { return static_cast<int32_t>(labels_.size()); }
  const std::vector<int32_t>& CaseNumbers() const { return caseNumbers_; }
  // The values of case i, in variable order.
  const double* Values(int32_t i) const {
    return values_.data() + static_cast<size_t>(i) * labels_.size();
  }

  // The cases left out for missing values: their case numbers and lines.
  const std::vector<int32_t>& DroppedCaseNumbers() const { return droppedCaseNumbers_; }
  const std::vector<int>& DroppedLines() const { return droppedLines_; }
  // Every case of the file in file order, kept or dropped: its case number,
  // and its index among the kept cases or -1 when it was dropped.
  const std::vector<int32_t>& FileCaseNumbers() const { return fileCaseNumbers_; }
  const std::vector<int32_t>& FileCaseIndex() const { return fileCaseIndex_; }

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
  // order, with the case number in its first column equal to the case's.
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
  std::vector<double, CDefaultInitAllocator<double>> values_;  // row-major, NumVariables() per case
  std::vector<int32_t> droppedCaseNumbers_;
  std::vector<int> droppedLines_;
  std::vector<int32_t> fileCaseNumbers_;
  std::vector<int32_t> fileCaseIndex_;
  std::vector<double> center_;
  std::vector<double> scale_;
};
