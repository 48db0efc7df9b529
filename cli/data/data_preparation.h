#pragma once
// The preparation of the data before it reaches an engine: optional
// standardisation of every variable, and the warning about variables on very
// different scales when nothing standardises.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/data/data_set.h"

enum class EStandardize { kNone, kZ, kRange };

// The option value of a missing-value rule ("refuse", "drop", "mean") and back.
std::string MissingName(EMissing rule);
std::optional<EMissing> MissingFromName(const std::string& name);

// The option value of method ("none", "z", "range") and back.
std::string StandardizeName(EStandardize method);
std::optional<EStandardize> StandardizeFromName(const std::string& name);

// Each variable v is analysed as (x - center[v]) / scale[v].
struct CPreparation {
  EStandardize method = EStandardize::kNone;
  std::vector<double> center;  // none: 0; z: the mean; range: the minimum
  std::vector<double> scale;   // none: 1; z: the standard deviation (divisor n); range: max - min
};

// The parameters of method over the cases of data. A constant variable keeps
// scale 1 (it is only centred), so that no value becomes a NaN. The
// variables are shared out over threads threads (0: every core); each is
// summed in case order, so the figures do not depend on them.
CPreparation ComputePreparation(const CDataSet& data, EStandardize method, int32_t threads = 1);

// The warning due when the largest sample variance exceeds the smallest
// non-zero one more than 100 times: it names both variables and suggests
// --standardize. Nothing when the variances are comparable, there are fewer
// than two cases or fewer than two variables that vary. threads as above.
std::optional<std::string> ScaleWarning(const CDataSet& data, int32_t threads = 1);
