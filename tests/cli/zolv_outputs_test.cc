// zolv run as a process: its result files and report against the engines'
// own results for the same data and parameters, driven here directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "cli/input/csv_reader.h"
#include "cli/input/utf8.h"
#include "ensemble/ensemble_engine_impl.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "kmeans/kmeans_engine_impl.h"
#include "model/results.h"
#include "tests/cli/zolv_process.h"
#include "tests/support/recording_window.h"

namespace {

// Twelve cases in three loose clouds, case numbers out of order, a label that
// needs quoting and one that is not ASCII.
const char* const kData =
    "id,\"weight, kg\",gr\xC3\xB6\xC3\x9F" "e\r\n"
    "101,1.0,1.2\r\n7,1.3,0.8\r\n55,0.7,1.1\r\n3,1.1,0.9\r\n"
    "40,5.0,5.3\r\n41,5.4,4.9\r\n42,4.8,5.1\r\n43,5.2,5.6\r\n"
    "9,9.1,1.0\r\n10,8.7,1.4\r\n11,9.3,0.6\r\n12,30.0,30.0\r\n";
// These numbers and kValues below restate the rows of kData in file order, so entry i of both must
// describe data row i. Row 1, for instance, is case 7 with 1.3 and 0.8. A change to one of the
// three needs the same change in the others, because the engines are fed from these arrays while
// zolv reads the text.
const std::vector<int32_t> kCaseNumbers = {101, 7, 55, 3, 40, 41, 42, 43, 9, 10, 11, 12};
const std::vector<std::vector<double>> kValues = {
    {1.0, 1.2}, {1.3, 0.8}, {0.7, 1.1}, {1.1, 0.9}, {5.0, 5.3}, {5.4, 4.9},
    {4.8, 5.1}, {5.2, 5.6}, {9.1, 1.0}, {8.7, 1.4}, {9.3, 0.6}, {30.0, 30.0}};
// The header names of kData after the id column, as the wide strings the engines take. Their order
// is the order of the values in a kValues row.
const std::vector<std::wstring> kLabels = {L"weight, kg", L"gr\u00f6\u00dfe"};

// Gives an engine the same labels and cases that zolv reads from data.csv. Cases go in by file
// order, not by case number, and the checks below rely on that: index i of an engine's memberships
// is compared with row i of the written file.
template <typename Engine>
void Feed(Engine& engine) {
  engine.SetVariableLabels(kLabels);
  for (size_t i = 0; i < kValues.size(); ++i) {
    TVector<double> v(2);
    v[0] = kValues[i][0];
    v[1] = kValues[i][1];
    engine.AddCase(kCaseNumbers[i], v);
  }
}

// Checks memberships.csv and means.csv in dir against every solution that
// engine holds within range, and that no other k is written.
template <typename Engine>
void ExpectFilesMatch(const CScratchDir& dir, const CSolutionRange& range, const Engine& engine,
                      const std::string& context) {
  // Adds the context to each failure reported below, since several variants share these checks. An
  // ASSERT that fails in here ends this function only; the calling test carries on with what
  // follows the call.
  SCOPED_TRACE(context);
  const CCsvTable members = CCsvReader::ReadFile(dir / "out/memberships.csv");
  const CCsvTable means = CCsvReader::ReadFile(dir / "out/means.csv");
  EXPECT_EQ(means.header.fields,
            (std::vector<std::string>{"k", "group", "size", "weight, kg", "gr\xC3\xB6\xC3\x9F" "e"}));
  // The reader undoes quoting, so the field comparison above cannot show how the label was
  // written. This looks at the raw bytes instead: the 30 bytes end right after the two-byte letter
  // in the second label, which covers the quotes around the label that contains a comma.
  EXPECT_EQ(ReadFileText(dir / "out/means.csv").substr(0, 30), "k,group,size,\"weight, kg\",gr\xC3\xB6");

  // Grows by one name for each solution the engine holds, and so also tells which column belongs
  // to which k. With solutions for 2 and 3 it ends as id, k2, k3.
  std::vector<std::string> expectedHeader{"id"};
  size_t meansRow = 0;
  for (int32_t k = range.Min(); k <= range.Max(); ++k) {
    // A k without a solution must leave no trace in the files. Skipping it adds neither a header
    // name nor means rows to the expectation, so the two checks after the loop fail if zolv wrote
    // some anyway.
    if (!engine.HoldsSolution(k)) continue;
    // Taken before the push, the size is the index of the column about to be added: 1 for the
    // first solution held, as id has index 0.
    const size_t column = expectedHeader.size();
    expectedHeader.push_back(std::string("k").append(std::to_string(k)));
    const CGroupsResult result = GetGroups(range, engine, k);
    ASSERT_EQ(members.rows.size(), kCaseNumbers.size());
    // Group sizes are counted here from the engine's memberships, then compared with the size
    // column of means.csv, which ties the two files to each other.
    std::vector<int> sizes(static_cast<size_t>(k), 0);
    for (size_t i = 0; i < kCaseNumbers.size(); ++i) {
      // Engine groups count from 0 and file groups from 1. A negative group adds to no size, and
      // -1 is expected in the file as 0.
      const int32_t group = result.memberships[static_cast<int32_t>(i)];
      if (group >= 0) ++sizes[static_cast<size_t>(group)];
      EXPECT_EQ(members.rows[i].fields[0], std::to_string(kCaseNumbers[i]));
      ASSERT_LT(column, members.rows[i].fields.size());
      EXPECT_EQ(members.rows[i].fields[column], std::to_string(group + 1)) << "k " << k << " case " << i;
    }
    // meansRow is not reset between solutions, because means.csv lists the groups of all solutions
    // one after the other. With k of 2 and 3, rows 0 and 1 belong to the first and rows 2 to 4 to
    // the second.
    for (int32_t g = 0; g < k; ++g, ++meansRow) {
      ASSERT_LT(meansRow, means.rows.size());
      // Fields 0 to 2 are k, group and size, so variable v is in field 3 + v. The engine keeps the
      // means in one flat array, group by group: group 1, variable 1 is at 1 * 2 + 1 = 3.
      const std::vector<std::string>& f = means.rows[meansRow].fields;
      EXPECT_EQ(f[0], std::to_string(k));
      EXPECT_EQ(f[1], std::to_string(g + 1));
      EXPECT_EQ(f[2], std::to_string(sizes[static_cast<size_t>(g)]));
      for (int32_t v = 0; v < 2; ++v)  // printed to read back to the very same double
        EXPECT_EQ(std::strtod(f[3 + v].c_str(), nullptr), result.groupVariables[g * 2 + v])
            << "k " << k << " group " << g << " variable " << v << ": " << f[3 + v];
    }
  }
  // Only now is the expected header complete. Together with the row count below it catches columns
  // or rows beyond the solutions that were walked through.
  EXPECT_EQ(members.header.fields, expectedHeader);
  EXPECT_EQ(means.rows.size(), meansRow);
}

// Runs zolv and a directly driven engine once per variant and compares them. The comparison is
// exact, so the arguments and the engine parameters of a variant must say the same thing,
// including the seed.
TEST(ZolvOutputs, KMeansFilesMatchTheEngine) {
  // One way to call zolv: extraArgs are appended to the arguments common to all variants, and
  // configure sets up the engine to match. An option left out of extraArgs needs its command-line
  // default in configure.
  struct CVariant {
    const char* name;
    std::vector<std::string> extraArgs;
    std::function<void(CKMeansEngineImpl&)> configure;
  };
  // The user start files for 2..3 groups.
  const std::string userStarts =
      "case,k2,k3\n101,1,1\n7,1,1\n55,1,1\n3,1,1\n40,2,2\n41,2,2\n42,2,2\n43,2,2\n"
      "9,2,3\n10,2,3\n11,2,3\n12,2,0\n";
  // The columns are in the opposite order to data.csv and the rows are out of order, so zolv has
  // to match variables by label and rows by k and group. The row 3,3,1,9 means k 3, group 3,
  // weight 9 and the other variable 1, which is {9, 1} in userMeansEngine.
  const std::string userMeans =
      "k,group,gr\xC3\xB6\xC3\x9F" "e,\"weight, kg\"\n3,3,1,9\n2,1,1,1\n2,2,5,7\n3,1,1,1\n3,2,5,5\n";
  const auto userCaseEngine = [](CKMeansEngineImpl& e) {
    // One pair per case, in the order of kCaseNumbers: its start group for k = 2, then for k = 3,
    // counted from 1. These are the k2 and k3 columns of userStarts and must change with them. The
    // last case has 0 in place of a group for k = 3.
    const std::vector<std::vector<int32_t>> groups = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2},
                                                      {2, 2}, {2, 2}, {2, 3}, {2, 3}, {2, 3}, {2, 0}};
    e.SetParameters({.minGroups = 2,
                     .maxGroups = 3,
                     .numReplications = 2,
                     .maxIterations = 50,
                     .minGroupSize = 1,
                     .startStrategy = orvane::SS_USER_CASE,
                     .randomSeed = 3});
    for (size_t i = 0; i < groups.size(); ++i)
      e.AddUserStartCase(CCaseMembership(kCaseNumbers[i], 2, 3, groups[i]));
  };
  const auto userMeansEngine = [](CKMeansEngineImpl& e) {
    // The matching variant passes no --seed, so the seed of 1 here stands for the command-line
    // default.
    e.SetParameters({.minGroups = 2,
                     .maxGroups = 3,
                     .numReplications = 1,
                     .maxIterations = 50,
                     .minGroupSize = 1,
                     .startStrategy = orvane::SS_USER_MEAN,
                     .randomSeed = 1});
    // Indexed by k - 2, then group, then variable in the order of kLabels. For k = 3 and g = 1 the
    // loop below reads means[1][1], which is {5, 5}.
    const std::vector<std::vector<std::vector<double>>> means = {{{1, 1}, {7, 5}},
                                                                 {{1, 1}, {5, 5}, {9, 1}}};
    for (int32_t k = 2; k <= 3; ++k) {
      TVector<CCase> groups(k);
      for (int32_t g = 0; g < k; ++g) {
        groups[g].Reset(g, 2, 0.0);
        groups[g][0] = means[static_cast<size_t>(k - 2)][static_cast<size_t>(g)][0];
        groups[g][1] = means[static_cast<size_t>(k - 2)][static_cast<size_t>(g)][1];
      }
      e.AddUserGroupMeans(k, groups);
    }
  };
  const std::vector<CVariant> variants = {
      {"distance start, k above the number of cases skipped",
       {"--min-groups", "2", "--max-groups", "13", "--replications", "4", "--seed", "5"},
       [](CKMeansEngineImpl& e) {
         // Thirteen groups are asked for but there are twelve cases, so the top of the range
         // cannot be filled. The start strategy is set on neither side, which makes this variant
         // also check that both defaults agree.
         e.SetParameters({.minGroups = 2,
                          .maxGroups = 13,
                          .numReplications = 4,
                          .maxIterations = 100,
                          .minGroupSize = 1,
                          .randomSeed = 5});
       }},
      {"defaults", {}, [](CKMeansEngineImpl& e) {
         // With no extra arguments, these values are what pins zolv's documented behaviour when
         // nothing is given: changing a default on the command line makes this variant fail.
         e.SetParameters({.minGroups = 2,
                          .maxGroups = 6,
                          .numReplications = 10,
                          .maxIterations = 100,
                          .minGroupSize = 1,
                          .randomSeed = 1});
       }},
      {"outliers, mixed starts, minimum group size",
       {"--min-groups", "1", "--max-groups", "4", "--replications", "3", "--iterations", "20",
        "--outlier-distance", "1.5", "--start", "mixed", "--min-group-size", "2", "--seed", "11"},
       [](CKMeansEngineImpl& e) {
         // The outlier distance and the minimum group size make this the variant meant to reach
         // cases without a group and solutions that are not held, the two special paths in
         // ExpectFilesMatch.
         e.SetParameters({.minGroups = 1,
                          .maxGroups = 4,
                          .numReplications = 3,
                          .maxIterations = 20,
                          .minGroupSize = 2,
                          .outlierDistance = 1.5,
                          .startStrategy = orvane::SS_MIXED,
                          .randomSeed = 11});
       }},
      {"user start groups",
       {"--min-groups", "2", "--max-groups", "3", "--replications", "2", "--iterations", "50",
        "--seed", "3", "--start", "user-case", "--user-starts", "starts.csv"},
       userCaseEngine},
      {"user start means",
       {"--min-groups", "2", "--max-groups", "3", "--replications", "1", "--iterations", "50",
        "--start", "user-means", "--user-means", "means.csv"},
       userMeansEngine},
  };
  for (const CVariant& variant : variants) {
    // A new directory for each variant, so that files from an earlier run cannot satisfy the
    // checks. The start files are written every time but matter only where the arguments name
    // them; means.csv here is input, while the result goes to out/means.csv.
    CScratchDir dir;
    dir.Write("data.csv", kData);
    dir.Write("starts.csv", userStarts);
    dir.Write("means.csv", userMeans);
    // The names are relative because RunZolv changes into the scratch directory before it starts
    // zolv.
    std::vector<std::string> args = {"kmeans", "data.csv", "--quiet", "--out", "out"};
    args.insert(args.end(), variant.extraArgs.begin(), variant.extraArgs.end());
    const CZolvRun run = RunZolv(dir, args);
    // Stops here on failure, with zolv's standard error in the message, since the result files
    // could not be relied on to exist.
    ASSERT_EQ(run.status, 0) << variant.name << "\n" << run.err;

    CKMeansEngineImpl engine;
    Feed(engine);
    variant.configure(engine);
    std::wstring error;
    ASSERT_EQ(engine.Estimate(nullptr, error), 0) << variant.name;
    CSolutionRange range;
    int32_t min = 0, max = 0;
    // The range comes from the engine after the estimation instead of from the variant, as it need
    // not equal the range that was asked for.
    engine.GetEstimatedRange(min, max);
    range.Set(min, max);
    ExpectFilesMatch(dir, range, engine, variant.name);
    // A k-means run has no ensemble, so it must not leave a file for one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out/ensemble.csv"));
  }
}

TEST(ZolvOutputs, HierarchicalFilesMatchTheEngineForEveryLinkage) {
  // The extra arguments paired with the linkage the engine must use for them. The empty list
  // passes no --linkage at all and thereby tests the default.
  const std::vector<std::pair<std::vector<std::string>, int32_t>> linkages = {
      {{}, orvane::LM_AVERAGE},  // the documented default
      {{"--linkage", "single"}, orvane::LM_SINGLE},
      {{"--linkage", "complete"}, orvane::LM_COMPLETE}};
  for (const auto& [extra, linkage] : linkages) {
    CScratchDir dir;
    dir.Write("data.csv", kData);
    std::vector<std::string> args = {"hierarchical", "data.csv", "--quiet", "--out", "out",
                                     "--min-groups", "1", "--max-groups", "14"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CZolvRun run = RunZolv(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;

    CHierarchicalEngineImpl engine;
    Feed(engine);
    engine.SetParameters({.minGroups = 1, .maxGroups = 14, .linkage = linkage});
    std::wstring error;
    ASSERT_EQ(engine.Estimate(nullptr, error), 0);
    CSolutionRange range;
    // The requested range is used as it is, although 13 and 14 exceed the twelve cases;
    // ExpectFilesMatch leaves out the k for which the engine holds no solution.
    range.Set(1, 14);
    ExpectFilesMatch(dir, range, engine, "linkage " + std::to_string(linkage));
  }
}

// ensemble.csv against the engine's stored ensemble.
void ExpectEnsembleMatches(const CScratchDir& dir, const CEnsembleEngineImpl& engine) {
  int32_t solutions = 0;
  TVector<int32_t> groups, numbers, memberships;
  engine.GetEnsembleInfo(solutions, groups, numbers, memberships);
  const CCsvTable table = CCsvReader::ReadFile(dir / "out/ensemble.csv");
  std::vector<std::string> header{"id"};
  // A column is named by its position, counted from 1, and its number of groups: a first solution
  // with three groups gives s1:3.
  for (int32_t s = 0; s < solutions; ++s)
    header.push_back(std::string("s").append(std::to_string(s + 1)).append(":").append(std::to_string(groups[s])));
  EXPECT_EQ(table.header.fields, header);
  ASSERT_EQ(table.rows.size(), kCaseNumbers.size());
  for (size_t i = 0; i < kCaseNumbers.size(); ++i) {
    std::vector<std::string> row{std::to_string(kCaseNumbers[i])};
    // The stored memberships run case by case, with one entry per solution. With three solutions,
    // the last one of the second case is at 1 * 3 + 2 = 5. The file again counts groups from 1.
    for (int32_t s = 0; s < solutions; ++s)
      row.push_back(std::to_string(memberships[static_cast<int32_t>(i) * solutions + s] + 1));
    EXPECT_EQ(table.rows[i].fields, row) << "case " << i;
  }
}

// The two kinds of run alternate on the command line on purpose. If zolv collected the k-means
// runs first, the groups would come out as 3, 2, 4 and not as 3, 4, 2.
TEST(ZolvOutputs, EnsembleFromRunsKeepsTheirCommandLineOrder) {
  CScratchDir dir;
  dir.Write("data.csv", kData);
  // Run options before the data file take one value each, in either spelling.
  const CZolvRun run = RunZolv(dir, {"ensemble", "--kmeans-run=3:distance", "--hierarchical-run",
                                     "4:complete", "data.csv", "--quiet", "--out", "out",
                                     "--kmeans-run", "2:density",
                                     "--hierarchical-run", "20:single", "--max-groups", "4",
                                     "--seed", "9"});
  ASSERT_EQ(run.status, 0) << run.err;

  CEnsembleEngineImpl engine;
  Feed(engine);
  engine.SetParameters({.minGroups = 2, .maxGroups = 4, .randomSeed = 9});
  // These calls must follow the order of the options above, since the position of a run decides
  // its column in ensemble.csv.
  engine.AddKMeansRun(3, orvane::SS_DISTANCE);
  engine.AddHierarchicalRun(4, orvane::LM_COMPLETE);
  engine.AddKMeansRun(2, orvane::SS_DENSITY);
  engine.AddHierarchicalRun(20, orvane::LM_SINGLE);  // more groups than cases: left out
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0);
  CSolutionRange range;
  range.Set(2, 4);
  ExpectFilesMatch(dir, range, engine, "runs");
  ExpectEnsembleMatches(dir, engine);
  // Spelled out in addition to the comparison with the engine, which would not notice if both
  // sides were wrong in the same way. Four runs were given, and the one that is left out takes no
  // number.
  EXPECT_EQ(CCsvReader::ReadFile(dir / "out/ensemble.csv").header.fields,
            (std::vector<std::string>{"id", "s1:3", "s2:4", "s3:2"}));
}

TEST(ZolvOutputs, CustomEnsembleFileMatchesTheEngine) {
  CScratchDir dir;
  dir.Write("data.csv", kData);
  // Group numbers from 1 for each case in the order of kCaseNumbers, first in the solution with
  // two groups, then in the one with three. Both custom.csv and the engine are filled from this
  // table, so they cannot drift apart.
  const std::vector<std::vector<int32_t>> ids = {{1, 1}, {1, 1}, {1, 2}, {1, 1}, {2, 3}, {2, 3},
                                                 {2, 3}, {2, 3}, {1, 2}, {1, 2}, {1, 2}, {2, 2}};
  std::string custom = "case,2,3\n";
  for (size_t i = 0; i < ids.size(); ++i)
    custom += std::to_string(kCaseNumbers[i]) + "," + std::to_string(ids[i][0]) + "," +
              std::to_string(ids[i][1]) + "\n";
  dir.Write("custom.csv", custom);
  const CZolvRun run = RunZolv(dir, {"ensemble", "data.csv", "--quiet", "--out", "out",
                                     "--custom-ensemble", "custom.csv", "--max-groups", "3"});
  ASSERT_EQ(run.status, 0) << run.err;

  CEnsembleEngineImpl engine;
  Feed(engine);
  engine.SetParameters({.minGroups = 2, .maxGroups = 3, .customEnsemble = true, .randomSeed = 1});
  // The number of groups in each custom solution, matching the 2 and 3 in the header of
  // custom.csv. Entry s describes entry s of every row added below.
  TVector<int32_t> groups(2);
  groups[0] = 2;
  groups[1] = 3;
  engine.SetCustomEnsembleInfo(groups);
  for (size_t i = 0; i < ids.size(); ++i) {
    TVector<int32_t> row(2);
    row[0] = ids[i][0];
    row[1] = ids[i][1];
    engine.AddCustomEnsembleCase(kCaseNumbers[i], row);
  }
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0);
  CSolutionRange range;
  range.Set(2, 3);
  ExpectFilesMatch(dir, range, engine, "custom");
  ExpectEnsembleMatches(dir, engine);
}

// The report as the engine streams it, apart from the clock's lines.
std::string WithoutClockLines(const std::string& report) {
  // Each kept line is given a line break, so a text without a final one gains it here. A check on
  // how a text ends therefore has to use the unfiltered output.
  std::string kept;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.find("Computation (") == std::string::npos && line.find("elapsed time") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// Two runs with equal parameters, one with --report and one without, are compared with the text
// the engine sends to a recording window. Timing lines differ from run to run and are removed
// before the reports are compared.
TEST(ZolvOutputs, ReportIsTheEnginesStreamInUtf8) {
  CScratchDir dir;
  dir.Write("data.csv", kData);
  const CZolvRun toStdout = RunZolv(dir, {"kmeans", "data.csv", "--max-groups", "3", "--seed", "2",
                                          "--replications", "3", "--sorted-deviations"});
  const CZolvRun toFile = RunZolv(dir, {"kmeans", "data.csv", "--max-groups", "3", "--seed", "2",
                                        "--replications", "3", "--sorted-deviations",
                                        "--report", "report.txt"});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toStdout.err, "");  // no bar when standard error is not a terminal

  CKMeansEngineImpl engine;
  Feed(engine);
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 3,
                        .numReplications = 3,
                        .maxIterations = 100,
                        .minGroupSize = 1,
                        .randomSeed = 2,
                        .showSortedDeviations = true});
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0);
  const std::string expected = WithoutClockLines(ToUtf8(window.Report()));
  // Makes sure the report contains the label that is not ASCII; without it the test would say
  // nothing about the conversion to UTF-8.
  ASSERT_NE(expected.find("gr\xC3\xB6\xC3\x9F" "e"), std::string::npos);
  // Standard output: the preamble, the report unchanged, then the summary;
  // the report file holds the report alone, and standard output the rest.
  const std::string preamble =
      "Data file      data.csv\nCases          12 used, 0 dropped for missing values\n"
      "Variables      2: weight, kg, gr\xC3\xB6\xC3\x9F" "e\nPreparation    none (the values as read)\n\n";
  const std::string summaryStart = "\nSummary across numbers of groups";
  const std::string out = WithoutClockLines(toStdout.out);
  // Asserted, not just expected, because the next lines take substrings at offsets that are valid
  // only if this part is present. substr throws when it starts beyond the end.
  ASSERT_EQ(out.substr(0, preamble.size()), preamble);
  ASSERT_EQ(out.substr(preamble.size(), expected.size()), expected);
  EXPECT_EQ(out.substr(preamble.size() + expected.size(), summaryStart.size()), summaryStart);
  EXPECT_EQ(WithoutClockLines(ReadFileText(dir / "report.txt")), expected);
  // Searched in the unfiltered output, since the last two checks need its exact bytes. The text
  // searched for begins with the blank line's break, so the character before the match is the last
  // one of the report.
  const size_t summary = toStdout.out.find(summaryStart);
  ASSERT_NE(summary, std::string::npos);
  EXPECT_EQ(toStdout.out[summary - 1], '\n');  // the report still ends with its line break
  // No filter is applied here, so the preamble and the summary must be the same in both runs, byte
  // for byte.
  EXPECT_EQ(toFile.out, preamble + toStdout.out.substr(summary));
}

TEST(ZolvOutputs, TheEnvironmentsLocaleChangesNoNumber) {
  // zolv runs in the C locale whatever LANG or LC_ALL say: the same run under
  // a comma-decimal locale writes the same bytes everywhere.
  const auto run = [](const char* locale) {
    CScratchDir dir;
    dir.Write("data.csv", kData);
    // Set in the test's own environment, which the child inherits when RunZolv forks. It has to
    // happen before the run, and it is unset afterwards so that children started later do not get
    // it.
    setenv("LC_ALL", locale, 1);
    const CZolvRun r = RunZolv(dir, {"kmeans", "data.csv", "--max-groups", "3", "--seed", "2",
                                     "--replications", "3", "--outlier-distance", "2.5", "--out", "out"});
    unsetenv("LC_ALL");
    EXPECT_EQ(r.status, 0) << r.err;
    // Both output streams and both files are joined into one string, so a single comparison covers
    // every place where a number is printed.
    return WithoutClockLines(r.out) + r.err + ReadFileText(dir / "out/means.csv") +
           ReadFileText(dir / "out/memberships.csv");
  };
  const std::string classic = run("C");
  // Confirms that the output holds a number with a decimal point. Otherwise the comparison below
  // could succeed without a place where a comma might have appeared.
  ASSERT_NE(classic.find("Outlier Distance                            2.50"), std::string::npos) << classic;
  EXPECT_EQ(run("de_DE.UTF-8"), classic);
}

TEST(ZolvOutputs, VarsPicksAndOrdersColumnsAndNoIdNumbersCases) {
  CScratchDir dir;
  // The middle column is text and is not named in --vars, so it must not get in the way. The
  // remaining two are requested in the reverse of their file order.
  dir.Write("data.csv", "a,variety,b\n1,setosa,2\n3,virginica,4\n5,setosa,7\n");
  const CZolvRun run = RunZolv(dir, {"hierarchical", "data.csv", "--no-id", "--vars", "b,a",
                                     "--quiet", "--out", "out", "--min-groups", "1", "--max-groups", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const CCsvTable means = CCsvReader::ReadFile(dir / "out/means.csv");
  EXPECT_EQ(means.header.fields, (std::vector<std::string>{"k", "group", "size", "b", "a"}));
  const CCsvTable members = CCsvReader::ReadFile(dir / "out/memberships.csv");
  ASSERT_EQ(members.rows.size(), 3u);
  // Without an id column the cases are numbered from 1 in file order.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(members.rows[i].fields[0], std::to_string(i + 1));
  // One group: the means of b and a over all three cases, in that order.
  const std::vector<std::string>& all = means.rows[0].fields;
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
            (std::vector<std::string>{"1", "1", "3"}));
  // The mean of b is (2 + 4 + 7) / 3 = 13 / 3 and that of a is (1 + 3 + 5) / 3 = 3. Swapped
  // columns would fail both checks; the tolerance allows for rounding, as 13 / 3 has no exact
  // double.
  EXPECT_NEAR(std::strtod(all[3].c_str(), nullptr), 13.0 / 3.0, 1e-12);
  EXPECT_NEAR(std::strtod(all[4].c_str(), nullptr), 3.0, 1e-12);
}

}  // namespace
