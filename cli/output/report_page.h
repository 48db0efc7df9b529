#pragma once
// report.html: the run as one self-contained page (inline CSS and SVG, no
// script, no font or file from elsewhere) that reads on a screen and prints
// on paper: the run's data and parameters, the summary across numbers of
// groups with its charts, then for each solution its segment sizes, its
// profile as a heat map of standardised segment means with the numbers on
// the file's scale in the cells, and its split from the solution with a
// group fewer; the dendrogram of a hierarchical run; the engine's report.
#include <string>

#include "cli/output/deliverable.h"

// The colours the page's charts are drawn in, for a renderer test to find.
constexpr unsigned kPageBarColour = 0x4E79A7;    // segment size bars
constexpr unsigned kPageLineColour = 0xE15759;   // markers of the summary charts

// The page, UTF-8. Its numbers do not depend on the process's locale.
std::string FormatReportPage(const CDeliverable& deliverable);
