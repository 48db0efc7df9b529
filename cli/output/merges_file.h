#pragma once
// merges.csv: the hierarchical agglomeration as a linkage matrix, one merge
// per row, that dendrogram tools read (scipy.cluster.hierarchy, R's hclust
// after conversion).
#include <string>
#include <vector>

#include "hierarchical/merge_sequence.h"

// "first,second,distance,size", then one row per step: the ids of the two
// clusters joined (0..N-1 the cases in input order, N+i the cluster made at
// step i), the linkage distance (printed to read back as the same double)
// and the number of cases in the new cluster.
std::string FormatMerges(const std::vector<CMergeStep>& steps);
