#pragma once
// What an analysis is about to work on, told before the engine's report:
// the data file, the cases used and dropped, the variables and the
// preparation; and the notice of the dropped cases on standard error.
#include <string>

#include "cli/data/data_preparation.h"
#include "cli/data/data_set.h"
#include "cli/session/options.h"

// The preamble for standard output, ending with a blank line; an ensemble
// on the default base runs says which they are.
std::string FormatPreamble(const CDataSet& data, const CPreparation& preparation,
                           const COptions& options);

// The preparation in words, as the preamble shows it.
std::string PreparationWords(EStandardize method);

// Tells on standard error how many cases were left out for missing values
// (and their first lines); nothing when none was.
void ReportDroppedCases(const CDataSet& data);
// Says on standard error how many missing values --missing mean filled in,
// and in which variables; nothing when none was.
void ReportFilledInValues(const CDataSet& data);
