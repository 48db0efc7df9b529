/*
 * Makes the finished data set out of records as read: it refuses or drops cases with missing
 * values, codes categorical variables as indicators, fills gaps with means and types the columns
 * kept beside the analysis. Build runs these steps in that order, because levels, means and types
 * are taken over the kept records only. CCategoricalCoder finds the levels of one variable, and
 * Build spreads them into 0/1 columns. Build moves data out of the raw blocks as it goes, so the
 * records cannot be used again afterwards.
 */
#include "cli/data/data_set_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "cli/input/csv_reader.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/utf8.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The shortest of %.15g, %.16g and %.17g that reads back to value.
std::string ShortNumber(double value) {
  // 17 digits always identify a double, so the text is right even when no earlier try ends the
  // loop. 0.1 stops at 15 digits as 0.1, while the sum 0.1 + 0.2 needs 17 and becomes
  // 0.30000000000000004.
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The levels of categorical variable t (an index into the layout's text
// columns) over the kept records, and each kept record's level (-1 where
// missing).
struct CLevels {
  std::vector<std::string> names;
  // Indexed by position among the kept records, not by record number.
  std::vector<int32_t> ofRecord;
};

// Keeps references to the path, name and options, which must outlive it; Build makes one for each
// categorical variable and uses it at once.
class CCategoricalCoder {
 public:
  CCategoricalCoder(const std::string& path, const std::string& name, size_t column,
                    const CColumnInfo* info, const CDataSetOptions& options)
      : path_(path), name_(name), column_(column), info_(info), options_(options) {}

  CLevels Code(const CRawRecords& raw, const std::vector<size_t>& kept, size_t t, size_t width) const {
    // Numbers standing for categories are ordered by value, and a value
    // spelled two ways ("1", "1.0") is one level.
    bool numeric = true;
    // One field that is not a number makes the whole variable text: 1, 1.0 and 2 are two levels,
    // but 1, 1.0 and x are three.
    for (size_t r : kept) {
      const std::string& field = raw.texts[r * width + t];
      if (!IsMissingField(field) && !TryParseNumber(field, options_.decimal)) {
        numeric = false;
        break;
      }
    }
    CLevels levels;
    levels.ofRecord.assign(kept.size(), -1);
    // The maps sort the levels, and the 0 stored at first is replaced by the level's index once
    // all are known. By value 9 comes before 10, by text after it.
    std::map<double, size_t> byValue;
    std::map<std::string, size_t> byText;
    std::vector<std::string> keys;  // per record: its level's key, "" where missing
    std::vector<double> values;
    for (size_t i = 0; i < kept.size(); ++i) {
      const std::string& field = raw.texts[kept[i] * width + t];
      if (IsMissingField(field)) continue;
      if (numeric) byValue.emplace(*TryParseNumber(field, options_.decimal), 0);
      else byText.emplace(std::string(CaseLabelOf(field)), 0);
    }
    if (numeric) {
      for (auto& [value, index] : byValue) {
        index = levels.names.size();
        levels.names.push_back(NameOf(value));
      }
    } else {
      for (auto& [text, index] : byText) {
        index = levels.names.size();
        levels.names.push_back(text);
      }
    }
    const auto fixed = options_.levels.find(name_);
    // remap[l]: the fixed level of level l, or -1.
    std::vector<int32_t> remap(levels.names.size());
    for (size_t l = 0; l < remap.size(); ++l) remap[l] = static_cast<int32_t>(l);
    if (fixed != options_.levels.end()) {
      // A level found in the file is mapped to its place in the fixed list: with b and c found and
      // a, b, c fixed, remap is 1, 2.
      for (size_t l = 0; l < levels.names.size(); ++l) {
        const auto at = std::find(fixed->second.begin(), fixed->second.end(), levels.names[l]);
        remap[l] = at == fixed->second.end() ? -1 : static_cast<int32_t>(at - fixed->second.begin());
      }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
      const std::string& field = raw.texts[kept[i] * width + t];
      if (IsMissingField(field)) continue;
      const size_t l = numeric ? byValue.at(*TryParseNumber(field, options_.decimal))
                               : byText.at(std::string(CaseLabelOf(field)));
      // Refused here rather than where remap is filled, because only here is there a record whose
      // line can be named.
      if (remap[l] < 0)
        throw CInputError(path_, raw.lines[kept[i]], static_cast<int>(column_) + 1,
                          "level " + Quoted(levels.names[l]) + " of " + Quoted(name_) +
                              " is not one of the model's levels (" + LevelList(fixed->second) + ")");
      levels.ofRecord[i] = remap[l];
    }
    // The whole fixed list is taken, found in the file or not, so that the indicators match the
    // model's in number and order. A level that no case has gets 0 wherever the field is present.
    if (fixed != options_.levels.end()) {
      levels.names = fixed->second;
      return levels;
    }
    if (levels.names.size() > kMaxCategoricalLevels)
      throw CInputError(path_ + ": " + Quoted(name_) + " has " + std::to_string(levels.names.size()) +
                        " levels; --categorical codes at most " + std::to_string(kMaxCategoricalLevels) +
                        " (is it an identifier or a numeric variable?)");
    // Levels become parts of variable labels, so text that FromUtf8 cannot convert is refused
    // along with the control characters 0x00 to 0x1F and 0x7F to 0x9F.
    for (const std::string& level : levels.names) {
      const std::optional<std::wstring> wide = FromUtf8(level);
      bool control = !wide;
      if (wide)
        for (const wchar_t ch : *wide) control = control || ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
      if (control)
        throw CInputError(path_ + ": the level " + Quoted(level) + " of " + Quoted(name_) +
                          " holds a control character, which a variable name cannot hold");
    }
    return levels;
  }

 private:
  // A value's level name: its value label where the file gives one.
  std::string NameOf(double value) const {
    if (info_ != nullptr) {
      const auto label = info_->valueLabels.find(value);
      if (label != info_->valueLabels.end()) return label->second;
    }
    return ShortNumber(value);
  }

  static std::string LevelList(const std::vector<std::string>& levels) {
    std::string out;
    for (size_t l = 0; l < levels.size() && l < 10; ++l) out += (l == 0 ? "" : ", ") + Quoted(levels[l]);
    if (levels.size() > 10) out += ", ...";
    return out;
  }

  const std::string& path_;
  const std::string& name_;
  size_t column_;
  const CColumnInfo* info_;
  const CDataSetOptions& options_;
};

}  // namespace

std::string TextColumnsNote(const std::vector<std::string>& header, const std::vector<CTextFound>& found) {
  std::string out = "note: ";
  for (size_t i = 0; i < found.size(); ++i) {
    const CTextFound& f = found[i];
    out += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + Quoted(header[f.column]) + " (" +
           Quoted(f.field) + " on line " + std::to_string(f.line) + ")";
  }
  out += found.size() == 1 ? " holds text and is" : " hold text and are";
  out += " not analysed, only kept for the profiles; --categorical NAME codes a text column, "
         "--vars NAME reads it as numbers";
  return out;
}

CDataSet CDataSetBuilder::Build(const std::string& path, const std::string& sha256,
                                const std::vector<std::string>& header,
                                const std::vector<CColumnInfo>& info, const CDataLayout& layout,
                                const CDataSetOptions& options, CRawRecords&& raw) {
  const size_t records = raw.lines.size();
  if (records == 0) throw CInputError(path + ": the file holds a header but no cases");
  std::vector<int> missingLines;
  for (size_t r = 0; r < records; ++r)
    if (raw.missing[r]) missingLines.push_back(raw.lines[r]);
  if (!missingLines.empty() && options.missing == EMissing::kRefuse)
    RefuseMissingValues(path, missingLines, raw.missingColumn, raw.missingLabel);
  const bool drop = options.missing == EMissing::kDrop;
  if (drop && missingLines.size() == records) RefuseAllMissing(path, missingLines);

  CDataSet data;
  data.file_ = path;
  data.sha256_ = sha256;
  data.idLabel_ = layout.idLabel;
  data.notes_ = std::move(raw.notes);
  const bool hasId = layout.idColumn != std::string::npos;
  std::vector<size_t> kept;
  kept.reserve(records - (drop ? missingLines.size() : 0));
  // The file's cases are kept apart only when some are left out; else they
  // are the cases analysed.
  const bool someDropped = drop && !missingLines.empty();
  if (someDropped) data.fileCaseLabels_.reserve(records);
  data.caseLabels_.reserve(records - (drop ? missingLines.size() : 0));
  data.fileCaseIndex_.reserve(records);
  // With A, B and C read and B dropped, kept is 0, 2 and fileCaseIndex_ is 0, -1, 1. Without a
  // label column the number counts every record of the file, so a case has the same label whether
  // or not others are dropped.
  for (size_t r = 0; r < records; ++r) {
    std::string label = hasId ? std::move(raw.labels[r]) : std::to_string(r + 1);
    if (drop && raw.missing[r]) {
      data.droppedCaseLabels_.push_back(label);
      data.droppedLines_.push_back(raw.lines[r]);
      data.fileCaseIndex_.push_back(-1);
    } else {
      data.fileCaseIndex_.push_back(static_cast<int32_t>(kept.size()));
      kept.push_back(r);
      data.caseLines_.push_back(raw.lines[r]);
      if (!someDropped) {
        // The label has been moved away, so the loop must not reach the line that stores it for
        // the whole file; FileCaseLabels() then falls back on caseLabels_.
        data.caseLabels_.push_back(std::move(label));
        continue;
      }
      data.caseLabels_.push_back(label);
    }
    data.fileCaseLabels_.push_back(std::move(label));
  }
  data.caseNumbers_.resize(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) data.caseNumbers_[i] = static_cast<int32_t>(i + 1);

  // The variables: numeric ones as read, categorical ones coded.
  const size_t width = layout.textColumns.size();
  const size_t numColumns = layout.columns.size();
  // info may be empty or shorter than the header, and a column without an entry yields null.
  const auto infoOf = [&](size_t column) -> const CColumnInfo* {
    return column < info.size() ? &info[column] : nullptr;
  };
  // Indexed like the text columns, of which the first numCategorical are the categorical ones and
  // the rest descriptors.
  std::vector<CLevels> levels(layout.numCategorical);
  size_t numVariables = 0;
  for (const CDataLayout::CSource& source : layout.variables) {
    if (!source.categorical) {
      const size_t column = layout.columns[source.index];
      data.labels_.push_back(header[column]);
      data.variableDescriptions_.push_back(infoOf(column) ? infoOf(column)->label : "");
      data.valueLabels_.push_back(infoOf(column) ? infoOf(column)->valueLabels : std::map<double, std::string>());
      ++numVariables;
      continue;
    }
    const size_t column = layout.textColumns[source.index];
    const std::string& name = header[column];
    const CCategoricalCoder coder(path, name, column, infoOf(column), options);
    CLevels& coded = levels[source.index];
    coded = coder.Code(raw, kept, source.index, width);
    // numVariables still counts only the variables before this one, which makes it the index of
    // the first indicator; it is advanced after the labels are added.
    data.categoricals_.push_back({name, coded.names, numVariables});
    for (const std::string& level : coded.names) {
      data.labels_.push_back(name + "=" + level);
      data.variableDescriptions_.push_back(infoOf(column) ? infoOf(column)->label : "");
      data.valueLabels_.emplace_back();
    }
    numVariables += coded.names.size();
  }
  // A column headed sex=m clashes with level m of a categorical sex, and so do two values of one
  // categorical variable that share a value label.
  for (size_t i = 0; i < data.labels_.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (data.labels_[i] == data.labels_[j])
        throw CInputError(path + ": two variables are called " + Quoted(data.labels_[i]) +
                          " (a categorical variable's indicator is named VAR=LEVEL); rename a column");
  for (const std::string& label : data.labels_) data.wideLabels_.push_back(*FromUtf8(label));

  // raw.values already has the final shape when no record is dropped and nothing is coded, so the
  // block is handed over without a copy.
  if (layout.numCategorical == 0 && kept.size() == records) {
    data.values_ = std::move(raw.values);  // the variables are the columns, in order
  } else {
    data.values_.resize(kept.size() * numVariables);
    for (size_t i = 0; i < kept.size(); ++i) {
      double* to = data.values_.data() + i * numVariables;
      const double* from = raw.values.data() + kept[i] * numColumns;
      for (const CDataLayout::CSource& source : layout.variables) {
        if (!source.categorical) {
          *to++ = from[source.index];
          continue;
        }
        const CLevels& coded = levels[source.index];
        // With levels a, b, c, level b gives 0, 1, 0. A missing field gives NaN in each indicator,
        // which the mean step below replaces; under the other rules no kept record has one.
        const int32_t level = coded.ofRecord[i];
        for (size_t l = 0; l < coded.names.size(); ++l)
          *to++ = level < 0 ? kNaN : static_cast<int32_t>(l) == level ? 1.0 : 0.0;
      }
    }
    decltype(raw.values)().swap(raw.values);
  }

  // An indicator's mean is the share of cases with that level: for a, b, a and a gap, the gap
  // becomes 2/3 for a and 1/3 for b.
  if (options.missing == EMissing::kMean) {
    data.imputedMeans_.assign(numVariables, 0.0);
    data.imputedCounts_.assign(numVariables, 0);
    const size_t n = kept.size();
    for (size_t v = 0; v < numVariables; ++v) {
      double sum = 0.0;
      size_t count = 0;
      for (size_t i = 0; i < n; ++i) {
        const double x = data.values_[i * numVariables + v];
        if (std::isnan(x)) continue;
        sum += x;
        ++count;
      }
      const auto fixed = options.means.find(data.labels_[v]);
      // A fixed mean takes precedence over the file's, so a variable missing throughout is refused
      // only when it has none.
      if (count == 0 && fixed == options.means.end())
        throw CInputError(path + ": " + Quoted(data.labels_[v]) +
                          " is missing for every case, so it has no mean to fill in");
      const double mean = fixed != options.means.end() ? fixed->second : sum / static_cast<double>(count);
      // The sum of very large values can overflow to infinity. That matters only when there is a
      // gap to fill, so a complete variable passes even with such a mean.
      if (count < n && !std::isfinite(mean))
        throw CInputError(path + ": the mean of " + Quoted(data.labels_[v]) +
                          " is beyond the range of numbers, so it cannot fill in a missing value");
      for (size_t i = 0; i < n && count < n; ++i) {
        double& x = data.values_[i * numVariables + v];
        if (std::isnan(x)) x = mean;
      }
      data.imputedMeans_[v] = mean;
      data.imputedCounts_[v] = static_cast<int64_t>(n - count);
    }
  }

  // The descriptors, typed by their fields.
  for (size_t t = layout.numCategorical; t < width; ++t) {
    const size_t column = layout.textColumns[t];
    CDescriptor d;
    d.name = header[column];
    if (const CColumnInfo* i = infoOf(column)) {
      d.label = i->label;
      d.valueLabels = i->valueLabels;
    }
    // Numeric until a field proves otherwise, so a column with nothing but missing fields ends up
    // numeric, all NaN.
    d.numeric = true;
    for (size_t r : kept) {
      const std::string& field = raw.texts[r * width + t];
      if (!IsMissingField(field) && !TryParseNumber(field, options.decimal)) {
        d.numeric = false;
        break;
      }
    }
    if (d.numeric) {
      d.numbers.reserve(kept.size());
      for (size_t r : kept) {
        const std::string& field = raw.texts[r * width + t];
        d.numbers.push_back(IsMissingField(field) ? kNaN : *TryParseNumber(field, options.decimal));
      }
    } else {
      d.texts.reserve(kept.size());
      // Each field belongs to one descriptor and is not read again, so its text can be moved; the
      // categorical columns were coded before.
      for (size_t r : kept) d.texts.push_back(std::move(raw.texts[r * width + t]));
    }
    data.descriptors_.push_back(std::move(d));
  }
  // Without column information info is empty, and no note is added.
  for (size_t c = 0; c < info.size(); ++c) {
    if (!info[c].date) continue;
    bool analysed = false;
    for (size_t column : layout.columns) analysed = analysed || column == c;
    data.notes_.push_back("note: " + Quoted(header[c]) + " holds dates or times, read as the numbers " +
                          "they are stored as" + (analysed ? " and analysed so" : ""));
  }
  return data;
}
