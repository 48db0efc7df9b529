#pragma once
// model.json: what an analysis used and found, so that new cases can be
// assigned to its groups later (zolv assign) and its means can start another
// k-means run (--user-means).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/data/data_preparation.h"
#include "cli/data/data_set.h"
#include "cli/session/options.h"
#include "cli/output/result_files.h"
#include "model/case.h"

// The version of the layout below; a reader refuses any other.
constexpr int kModelFormatVersion = 1;
// The largest model file a reader takes: far above what zolv writes for any
// number of groups its limits allow on data of a few hundred variables.
constexpr size_t kMaxModelBytes = size_t{256} << 20;

struct CModel {
  std::string engine;                  // "kmeans", "hierarchical" or "ensemble"
  std::vector<std::string> variables;  // in the order of the means
  // The data's columns that make the variables, in order: a categorical one
  // stands for its indicators VAR=LEVEL. Empty in a model without coding:
  // then the variables.
  std::vector<std::string> columns;
  std::map<std::string, std::vector<std::string>> levels;  // per categorical column
  std::string missing = "refuse";      // the rule of the analysis: refuse, drop or mean
  std::map<std::string, double> means; // mean: per variable, the value that fills in a missing one
  CPreparation preparation;            // how raw values become analysed ones
  struct CSolution {
    int32_t k = 0;
    std::vector<int64_t> sizes;             // cases in each group
    std::vector<std::vector<double>> means; // k rows of one mean per variable, analysed scale
  };
  std::vector<CSolution> solutions;    // ascending k
};

// The text of model.json: format version, zolv version, the engine with
// every parameter, the seed used, the data file's name and SHA-256 digest,
// the variables, the preparation and each solution's group means and sizes.
std::string FormatModel(const COptions& options, const CDataSet& data,
                        const CPreparation& preparation, const CEstimationResults& results);

// Reads and checks a model.json; raises CInputError naming the file and the
// entry at fault.
CModel ReadModel(const std::string& path);

// Whether --user-means names a model (a file name ending in ".json").
bool IsModelFile(const std::string& path);

// The user means of a model for every number of groups from minGroups to
// maxGroups, in data's variable order, on data's analysed scale (the model's
// means are taken back to raw values and prepared as data was). Raises
// CInputError when the model lacks a variable of data or a number of groups.
std::vector<TVector<CCase>> UserMeansFromModel(const std::string& path, const CDataSet& data,
                                               int32_t minGroups, int32_t maxGroups);
