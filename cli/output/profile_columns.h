#pragma once
// The columns of a data set as the segment profiles take them.
#include <vector>

#include "cli/data/data_set.h"
#include "cli/output/segment_profiles.h"

// The columns of data in the order the profiles list them: the analysed
// variables (a categorical one as one column of its levels), then the
// descriptors (text columns and labelled values as categories), with the
// values as read. REQUIRES: data not yet rescaled.
std::vector<CProfileColumn> ProfileColumns(const CDataSet& data);
