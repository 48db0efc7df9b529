/*
 * Flattens a data set into one string by walking its parts in a fixed order, with a bar between
 * the main sections. Doubles pass through Bits, so a difference in the last binary digit still
 * shows, where decimal text might round it away.
 */
#pragma once
// Everything a CDataSet holds as one text (values by their bits), so that
// two readers' data sets compare in one step.
#include <cstdint>
#include <cstring>
#include <string>

#include "cli/data/data_set.h"

// Compares representation, not numeric equality: 0.0 and -0.0 give different texts, while a NaN
// matches one with the same bits. For example, 1.0 becomes 4607182418800017408.
inline std::string Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return std::to_string(bits);
}

// digest false leaves the file's digest out (the serial reader always has one).
inline std::string DataSetText(const CDataSet& data, bool digest = true) {
  std::string out = data.File() + "|" + (digest ? data.Sha256() : "") + "|" + data.IdLabel() + "|";
  for (const std::string& label : data.Labels()) out += label + ";";
  // Of the wide labels only their number is recorded, not their text.
  out += "|" + std::to_string(data.WideLabels().size()) + "|";
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    out += std::to_string(data.CaseNumbers()[static_cast<size_t>(i)]) + "=" +
           data.CaseLabels()[static_cast<size_t>(i)] + ":";
    for (int32_t v = 0; v < data.NumVariables(); ++v) out += Bits(data.Values(i)[v]) + ",";
  }
  out += "|";
  for (const std::string& label : data.DroppedCaseLabels()) out += label + ",";
  for (int n : data.DroppedLines()) out += std::to_string(n) + ",";
  for (const std::string& label : data.FileCaseLabels()) out += label + ",";
  for (int32_t n : data.FileCaseIndex()) out += std::to_string(n) + ",";
  out += "|";
  for (const CDescriptor& d : data.Descriptors()) {
    // The # or $ keeps a numeric descriptor distinct from a text one even when both lists are
    // empty.
    out += d.name + (d.numeric ? "#" : "$");
    for (double x : d.numbers) out += Bits(x) + ",";
    for (const std::string& t : d.texts) out += t + ",";
    out += ";";
  }
  out += "|";
  for (const CCategoricalCoding& c : data.Categoricals()) {
    out += c.variable + "@" + std::to_string(c.first) + ":";
    for (const std::string& level : c.levels) out += level + ",";
  }
  out += "|";
  for (double m : data.ImputedMeans()) out += Bits(m) + ",";
  for (int64_t n : data.ImputedCounts()) out += std::to_string(n) + ",";
  for (const std::string& note : data.Notes()) out += note + ";";
  return out;
}
