#pragma once
// Reader of the ensemble's --custom-ensemble file.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/data/data_set.h"

struct CCustomEnsemble {
  std::vector<int32_t> solutionGroups;  // number of groups of each solution, in order
  struct CCaseRow {
    int32_t caseNumber = 0;
    std::vector<int32_t> ids;  // 1-based group in each solution
  };
  std::vector<CCaseRow> cases;
};

// Reads path: header "case,<groups of solution 1>,<groups of solution 2>,..."
// (each a whole number from 1 to the number of cases), then one row per case of data in case
// order with its 1-based group in every solution. Raises CInputError naming
// the file, line and column of the first fault.
CCustomEnsemble ReadCustomEnsemble(const std::string& path, const CDataSet& data);
