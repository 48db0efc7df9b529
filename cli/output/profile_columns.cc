#include "cli/output/profile_columns.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A categorical column from one text per case; "" is missing. Levels sorted
// by value when every one is a number, else by text.
CProfileColumn FromTexts(const std::string& name, const std::vector<std::string>& texts) {
  CProfileColumn column;
  column.name = name;
  column.categorical = true;
  std::vector<std::string> levels;
  for (const std::string& t : texts)
    if (!t.empty()) levels.push_back(t);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  const auto number = [](const std::string& t, double& value) {
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end != t.c_str() && *end == '\0';
  };
  double a = 0, b = 0;
  if (std::all_of(levels.begin(), levels.end(), [&](const std::string& t) { return number(t, a); }))
    std::stable_sort(levels.begin(), levels.end(), [&](const std::string& x, const std::string& y) {
      number(x, a);
      number(y, b);
      return a < b;
    });
  std::map<std::string, int32_t> index;
  for (size_t l = 0; l < levels.size(); ++l) index[levels[l]] = static_cast<int32_t>(l);
  column.levels = levels;
  column.codes.reserve(texts.size());
  for (const std::string& t : texts) column.codes.push_back(t.empty() ? -1 : index[t]);
  return column;
}

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

std::vector<CProfileColumn> ProfileColumns(const CDataSet& data) {
  std::vector<CProfileColumn> columns;
  const size_t cases = static_cast<size_t>(data.NumCases());
  // Indicator positions that belong to a categorical variable: its coding.
  std::map<size_t, const CCategoricalCoding*> codings;
  for (const CCategoricalCoding& coding : data.Categoricals()) codings[coding.first] = &coding;
  for (size_t v = 0; v < static_cast<size_t>(data.NumVariables()); ++v) {
    const auto coding = codings.find(v);
    if (coding != codings.end()) {
      // The level of each case is its indicator at 1; none (a value that
      // stood in for a missing one) is missing.
      const CCategoricalCoding& c = *coding->second;
      CProfileColumn column;
      column.name = c.variable;
      column.categorical = true;
      column.levels = c.levels;
      column.codes.assign(cases, -1);
      for (size_t i = 0; i < cases; ++i)
        for (size_t l = 0; l < c.levels.size(); ++l)
          if (data.Values(static_cast<int32_t>(i))[c.first + l] == 1.0) column.codes[i] = static_cast<int32_t>(l);
      columns.push_back(std::move(column));
      v += c.levels.size() - 1;
      continue;
    }
    CProfileColumn column;
    column.name = data.Labels()[v];
    column.values.resize(cases);
    for (size_t i = 0; i < cases; ++i) column.values[i] = data.Values(static_cast<int32_t>(i))[v];
    columns.push_back(std::move(column));
  }
  for (const CDescriptor& d : data.Descriptors()) {
    if (!d.numeric) {
      columns.push_back(FromTexts(d.name, d.texts));
    } else if (!d.valueLabels.empty()) {
      // Labelled values are categories: each value by its label (or its number).
      std::vector<std::string> texts;
      texts.reserve(cases);
      for (double x : d.numbers) {
        if (std::isnan(x)) {
          texts.emplace_back();
          continue;
        }
        const auto label = d.valueLabels.find(x);
        texts.push_back(label != d.valueLabels.end() ? label->second : NumberText(x));
      }
      columns.push_back(FromTexts(d.name, texts));
    } else {
      CProfileColumn column;
      column.name = d.name;
      column.values = d.numbers;
      columns.push_back(std::move(column));
    }
  }
  return columns;
}
