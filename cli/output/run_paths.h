#pragma once
// The checks of a run's file paths that come before any reading: where the
// report and the result files go must be writable, and neither may be one of
// the run's input files (the data file, the side files, assign's model), compared by device
// and inode so that other spellings and links are caught too.
#include "cli/session/options.h"

// Raises CInputError for a report path that is a directory, lies in a missing
// directory, cannot be written, or is an input file or a result file; and
// for an output directory that cannot be made (see CheckOutputDirectory) or
// where a result file would replace an input file.
void CheckRunPaths(const COptions& options);
