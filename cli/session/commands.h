#pragma once
// The three subcommands. Each reads its side files, feeds the data and the
// parameters to its engine's computation class, estimates with the terminal
// window and, when the run completed, reads the solutions into results.
// The data's values are lent to the engine meanwhile (CDataSet::LendTo) and
// back once the run completed. Answer: true when completed, false when cancelled. Bad side files raise
// CInputError before the report starts; engine failures raise CBasicException.
#include "cli/data/data_set.h"
#include "cli/session/options.h"
#include "cli/output/result_files.h"

bool RunKMeans(const COptions& options, CDataSet& data, CEstimationResults& results);
bool RunHierarchical(const COptions& options, CDataSet& data, CEstimationResults& results);
bool RunEnsemble(const COptions& options, CDataSet& data, CEstimationResults& results);
