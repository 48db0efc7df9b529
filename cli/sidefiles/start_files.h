#pragma once
// Readers of the k-means user start files. Both check everything the engine
// would meet later (shape, ranges, one entry per case or group) and raise
// CInputError naming the file, line and column.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/data/data_set.h"
#include "model/case.h"

// One row of a user starts file: a case's 1-based group for every number of
// groups from the minimum to the maximum (0 leaves the case out of that start).
struct CUserStartCase {
  int32_t caseNumber = 0;
  std::vector<int32_t> groups;  // groups[k - minGroups]
};

// Reads --user-starts: header "case,k<min>,...,k<max>", one row per case of
// data in case order, each entry in 0..k.
std::vector<CUserStartCase> ReadUserStarts(const std::string& path, const CDataSet& data,
                                           int32_t minGroups, int32_t maxGroups);

// Reads --user-means: header "k,group,<labels>" (the labels of data, in any
// order; a "size" column after group, as means.csv has, is ignored), one row per group of every number of groups from the minimum to the
// maximum, in any order. Answers, for every k, k records, record j holding
// case number j and the means of group j + 1 in data's variable order.
std::vector<TVector<CCase>> ReadUserMeans(const std::string& path, const CDataSet& data,
                                          int32_t minGroups, int32_t maxGroups);
