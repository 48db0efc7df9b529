/*
 * Converts between the Python package's dicts, lists and arrays and the structures that the
 * command-line output code works on. The workbook and the page are both formatted from what Gather
 * builds, while the profile tables need only the solutions and columns, read by the same helpers
 * that Gather uses. AddKMeansReplications works in the other direction: after a k-means estimation
 * it writes replication rows and figures into the solution dicts, under keys that Gather reads as
 * well.
 */
#include "python/deliverables.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cli/output/cluster_quality.h"
#include "cli/output/deliverable.h"
#include "cli/output/replication_records.h"
#include "cli/output/report_page.h"
#include "cli/output/segment_profiles.h"
#include "cli/output/workbook_file.h"

namespace py = pybind11;

namespace {

// Hands over the array's own buffer pointer, so the array has to outlive every use of the result.
// It must have two dimensions.
CCaseValues ValuesView(const CValueArray& values) {
  return CCaseValues(values.data(), static_cast<int32_t>(values.shape(0)), static_cast<int32_t>(values.shape(1)));
}

TVector<int32_t> Memberships(const CIntArray& array) {
  TVector<int32_t> out(static_cast<int32_t>(array.shape(0)));
  const auto a = array.unchecked<1>();
  for (py::ssize_t i = 0; i < array.shape(0); ++i) out[static_cast<int32_t>(i)] = a(i);
  return out;
}

// A solution dict's k, means (k x V) and memberships.
CSolutionResult Solution(const py::dict& s) {
  CSolutionResult result;
  result.k = s["k"].cast<int32_t>();
  // The means are flattened group by group: with three variables, variable 2 of group 1 (both
  // 0-based) lands at 1 * 3 + 2 = 5. The number of variables is not stored; it follows from the
  // size divided by k.
  const CValueArray means = s["means"].cast<CValueArray>();
  result.means = TVector<double>(static_cast<int32_t>(means.size()));
  for (py::ssize_t i = 0; i < means.size(); ++i) result.means[static_cast<int32_t>(i)] = means.data()[i];
  result.memberships = Memberships(s["memberships"].cast<CIntArray>());
  return result;
}

// The profile columns: (name, values or None, codes or None, levels or None).
std::vector<CProfileColumn> Columns(const py::list& columns) {
  std::vector<CProfileColumn> out;
  for (py::handle item : columns) {
    const py::tuple t = py::reinterpret_borrow<py::tuple>(item);
    CProfileColumn c;
    c.name = t[0].cast<std::string>();
    // None in the values slot is what marks a column as categorical. The codes and levels are read
    // only then, so a numeric column can leave both as None.
    if (!t[1].is_none()) {
      const CValueArray values = t[1].cast<CValueArray>();
      c.values.assign(values.data(), values.data() + values.size());
    } else {
      c.categorical = true;
      const CIntArray codes = t[2].cast<CIntArray>();
      c.codes.assign(codes.data(), codes.data() + codes.size());
      c.levels = t[3].cast<std::vector<std::string>>();
    }
    out.push_back(std::move(c));
  }
  return out;
}

py::tuple ProfileTables(const CProfiles& p) {
  py::list rows, tests;
  for (const CProfileRow& r : p.rows) {
    const CProfileColumn& c = p.columns[static_cast<size_t>(r.column)];
    // Rows and tests refer to their column by index, resolved to a name here. A negative level
    // means the row belongs to no level and becomes None.
    rows.append(py::make_tuple(r.k, r.segment, c.name,
                               r.level >= 0 ? py::object(py::str(c.levels[static_cast<size_t>(r.level)])) : py::none(),
                               r.count, r.share, r.mean, r.sd));
  }
  for (const CProfileTest& t : p.tests)
    tests.append(py::make_tuple(t.k, p.columns[static_cast<size_t>(t.column)].name,
                                t.chiSquare ? "chi-square" : "anova", t.statistic, t.df1, t.df2, t.p));
  return py::make_tuple(rows, tests);
}

py::tuple Profiles(const py::list& solutions, const py::list& columns) {
  std::vector<CSolutionResult> s;
  for (py::handle item : solutions) s.push_back(Solution(py::reinterpret_borrow<py::dict>(item)));
  return ProfileTables(MakeProfiles(Columns(columns), s));
}

// A missing key and a stored None both give the fallback.
double Get(const py::dict& d, const char* key, double otherwise) {
  return d.contains(key) && !d[key].is_none() ? d[key].cast<double>() : otherwise;
}

CDeliverable Gather(const py::dict& d) {
  CDeliverable out;
  out.engine = d["engine"].cast<std::string>();
  out.dataFile = d["data_file"].cast<std::string>();
  out.casesUsed = d["cases_used"].cast<int32_t>();
  out.casesDropped = d["cases_dropped"].cast<int32_t>();
  out.preparation = d["preparation"].cast<std::string>();
  out.parameters = d["parameters"].cast<std::vector<std::pair<std::string, std::string>>>();
  out.labels = d["labels"].cast<std::vector<std::string>>();
  out.idName = d["id_name"].cast<std::string>();
  out.caseLabels = d["case_labels"].cast<std::vector<std::string>>();
  // ks and memberships stay parallel to out.solutions, one entry per solution, because they are
  // filled before the continue below can skip the rest of the pass.
  std::vector<int32_t> ks;
  std::vector<TVector<int32_t>> memberships;
  for (py::handle item : d["solutions"].cast<py::list>()) {
    const py::dict s = py::reinterpret_borrow<py::dict>(item);
    out.solutions.push_back(Solution(s));
    ks.push_back(out.solutions.back().k);
    memberships.push_back(out.solutions.back().memberships);
    // A solution without a reproducibility gets no figures, so summary.replication can be shorter
    // than out.solutions; match its entries by k, not by position.
    if (!s.contains("reproducibility") || s["reproducibility"].is_none()) continue;
    CReplicationFigures f;
    f.k = ks.back();
    f.reproducibility = Get(s, "reproducibility", std::nan(""));
    // Here -1 marks an unknown number of agreeing replications, since 0 could be a real count.
    f.agreeing = static_cast<int32_t>(Get(s, "agreeing", -1));
    f.replications = static_cast<int32_t>(Get(s, "replication_count", 0));
    f.lowestWithinSS = Get(s, "lowest_within_ss", std::nan(""));
    f.identicalStarts = s.contains("identical") && s["identical"].cast<bool>();
    out.summary.replication.push_back(f);
  }
  const CValueArray values = d["values"].cast<CValueArray>();
  out.summary.numCases = static_cast<int32_t>(values.shape(0));
  {
    py::gil_scoped_release release;
    out.summary.quality = MeasureSolutions(ValuesView(values), ks, memberships,
                                           static_cast<uint32_t>(d["seed"].cast<int32_t>()), 0);
  }
  out.profiles = MakeProfiles(Columns(d["columns"].cast<py::list>()), out.solutions);
  for (py::handle item : d["replications"].cast<py::list>()) {
    // After k and the replication number, the six remaining entries have the order of the row
    // tuples AddKMeansReplications builds; change both together.
    const py::tuple t = py::reinterpret_borrow<py::tuple>(item);
    CReplicationRecord r;
    r.k = t[0].cast<int32_t>();
    r.replication = t[1].cast<int32_t>();
    r.start = t[2].cast<std::string>();
    r.iterations = t[3].is_none() ? -1 : t[3].cast<int32_t>();  // none: the run reports no passes
    r.capped = !t[4].is_none() && t[4].cast<bool>();
    r.withinSS = t[5].cast<double>();
    r.score = t[6].is_none() ? std::nan("") : t[6].cast<double>();
    r.kept = t[7].cast<bool>();
    out.replications.push_back(r);
  }
  // The merge rows arrive as doubles: two cluster ids, the distance and the new cluster's size.
  // The ids and the size are turned back into integers.
  if (!d["merges"].is_none()) {
    const CValueArray merges = d["merges"].cast<CValueArray>();
    const auto m = merges.unchecked<2>();
    for (py::ssize_t i = 0; i < merges.shape(0); ++i)
      out.merges.push_back({static_cast<int32_t>(m(i, 0)), static_cast<int32_t>(m(i, 1)), m(i, 2),
                            static_cast<int32_t>(m(i, 3))});
  }
  out.report = d["report"].cast<std::string>();
  return out;
}

}  // namespace

py::list AddKMeansReplications(CKMeansEngineImpl& engine, const CValueArray& values,
                               int32_t minGroupSize, int32_t iterations, bool keepLowestSS,
                               py::list& solutions) {
  std::vector<CSolutionResult> kept;
  // The dicts are converted before the GIL is released below, because casting Python objects
  // requires it.
  for (py::handle item : solutions) kept.push_back(Solution(py::reinterpret_borrow<py::dict>(item)));
  CReplicationReading reading;
  {
    py::gil_scoped_release release;
    reading = ReadReplications(engine, ValuesView(values), minGroupSize, iterations, keepLowestSS, kept, 0);
  }
  // One cursor runs through the records for all solutions, so the records must be grouped by k in
  // the order of the solutions. With k = 2 and 3 and three records each, the first pass takes
  // records 0 to 2 and stops at 3, where the second begins. A record whose k matches no solution
  // would hold the cursor there and leave the later lists empty.
  size_t next = 0;
  for (size_t s = 0; s < kept.size(); ++s) {
    // This refers to the caller's own dict, not a copy, so the entries set below appear in the
    // caller's list.
    py::dict solution = solutions[s].cast<py::dict>();
    py::list rows;
    for (; next < reading.records.size() && reading.records[next].k == kept[s].k; ++next) {
      const CReplicationRecord& r = reading.records[next];
      rows.append(py::make_tuple(r.start, r.iterations, r.capped, r.withinSS,
                                 std::isnan(r.score) ? py::object(py::none()) : py::object(py::float_(r.score)),
                                 r.kept));
      // Records number replications from 1 and "chosen" counts from 0, so replication 3 is stored
      // as 2. This replaces the value KMeans set earlier, which stays if no record is kept.
      if (r.kept) solution["chosen"] = r.replication - 1;
    }
    solution["replications"] = rows;
    const CReplicationFigures& f = reading.figures[s];
    solution["lowest_within_ss"] = f.lowestWithinSS;
    solution["identical"] = f.identicalStarts;
    solution["agreeing"] = f.agreeing;
    // Means and memberships are replaced together so that they describe the same solution. They go
    // into new arrays, leaving any array the dict held before unchanged.
    if (keepLowestSS) {
      const int32_t V = static_cast<int32_t>(values.shape(1));
      py::array_t<double> means({static_cast<py::ssize_t>(kept[s].k), static_cast<py::ssize_t>(V)});
      for (int32_t i = 0; i < kept[s].k * V; ++i) means.mutable_data()[i] = kept[s].means[i];
      solution["means"] = means;
      py::array_t<int32_t> members(static_cast<py::ssize_t>(kept[s].memberships.Size()));
      for (int32_t i = 0; i < kept[s].memberships.Size(); ++i) members.mutable_data()[i] = kept[s].memberships[i];
      solution["memberships"] = members;
    }
  }
  py::list warnings;
  for (const std::string& w : reading.warnings) warnings.append(w);
  return warnings;
}

void RegisterDeliverables(py::module_& m) {
  m.def("profiles", &Profiles, py::arg("solutions"), py::arg("columns"));
  // The workbook is wrapped in bytes because pybind11 would otherwise decode the returned
  // std::string as UTF-8, which binary content would fail. The page is text and takes that
  // conversion to a str.
  m.def("workbook", [](const py::dict& d) { return py::bytes(FormatWorkbook(Gather(d))); }, py::arg("deliverable"));
  m.def("page", [](const py::dict& d) { return FormatReportPage(Gather(d)); }, py::arg("deliverable"));
}
