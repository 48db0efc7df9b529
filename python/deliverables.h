#pragma once
// orvane._core's side of what an analyst receives: the k-means replications
// as zolv reads them (with the keep rule), the segment profiles and their
// tests, and the workbook and the page, all through the writers zolv uses.
#include <pybind11/pybind11.h>

#include <cstdint>

#include "kmeans/kmeans_engine_impl.h"
#include "python/engine_io.h"

// After a k-means estimation over values: adds to every solution dict of
// solutions its replications ("replications": (start, iterations, capped,
// within_ss, score, kept) per replication) and its "lowest_within_ss" and
// "identical"; with keepLowestSS replaces its "means", "memberships" and
// "chosen" by the replication kept by that rule. Returns the warnings.
pybind11::list AddKMeansReplications(CKMeansEngineImpl& engine, const CValueArray& values,
                                     int32_t minGroupSize, int32_t iterations, bool keepLowestSS,
                                     pybind11::list& solutions);

// Defines profiles, workbook and page in m.
void RegisterDeliverables(pybind11::module_& m);
