#pragma once
// results.xlsx: the run as a workbook, written with libxlsxwriter. Sheets
// Summary, Profiles (one block per number of groups, segments as columns
// beside the whole sample, a colour scale across the segments of each row),
// Tests, Memberships, Means, Replications and Parameters.
#include <string>

#include "cli/output/deliverable.h"

// The rows a worksheet can hold; the Memberships sheet stops there and says so.
constexpr int32_t kWorkbookRowLimit = 1048576;

// The workbook's bytes. Raises CInputError when the library cannot write it
// (no room for its temporary files).
std::string FormatWorkbook(const CDeliverable& deliverable);
