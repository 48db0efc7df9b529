// zolv run as a process for an analyst's work: reading real-world layouts,
// dropping incomplete cases, standardising, the summary across k, the model
// and assigning new cases with it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "cli/input/csv_reader.h"
#include "tests/cli/zolv_process.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The header becomes row 0, so rows[i] is the i-th case or group and a table of ten cases gives
// eleven rows.
Rows ReadRows(const std::string& path) {
  const CCsvTable table = CCsvReader::ReadFile(path);
  Rows rows{table.header.fields};
  for (const CCsvRow& row : table.rows) rows.push_back(row.fields);
  return rows;
}

// Ten cases in two clouds; "nr" is the case number, in the third column.
const char* const kPlain =
    "x,label,nr,y\n"
    "1.5,a,11,2.25\n2.0,a,12,1.5\n1.0,b,13,1.75\n1.25,a,14,2.5\n2.5,b,15,2.0\n"
    "8.5,b,16,9.25\n9.0,a,17,8.5\n8.0,b,18,9.75\n9.5,a,19,8.0\n8.25,b,20,9.0\n";
// The same cases as a spreadsheet in a comma-decimal locale exports them.
const char* const kSemicolons =
    "x;label;nr;y\r\n"
    "1,5;a;11;2,25\r\n2;a;12;1,5\r\n1;b;13;1,75\r\n1,25;a;14;2,5\r\n2,5;b;15;2\r\n"
    "8,5;b;16;9,25\r\n9;a;17;8,5\r\n8;b;18;9,75\r\n9,5;a;19;8\r\n8,25;b;20;9\r\n";

TEST(ZolvAnalysis, AnIdColumnAnywhereAndASpreadsheetExportGiveTheSameResults) {
  CScratchDir dir;
  dir.Write("plain.csv", kPlain);
  dir.Write("excel.csv", kSemicolons);
  // The two runs pick the same variables in opposite ways, here by leaving label out and below by
  // naming x and y, so their results can be compared directly.
  const CZolvRun plain = RunZolv(dir, {"kmeans", "plain.csv", "--id", "nr", "--exclude", "label",
                                       "--max-groups", "3", "--out", "a"});
  const CZolvRun excel = RunZolv(dir, {"kmeans", "excel.csv", "--id", "nr", "--sep", ";", "--decimal", ",",
                                       "--vars", "x, y", "--max-groups", "3", "--out", "b"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(excel.status, 0) << excel.err;
  const Rows members = ReadRows(dir / "a/memberships.csv");
  EXPECT_EQ(members, ReadRows(dir / "b/memberships.csv"));
  EXPECT_EQ(ReadFileText(dir / "a/means.csv"), ReadFileText(dir / "b/means.csv"));
  ASSERT_EQ(members.size(), 11u);
  // The ids 11 to 20 must come back in input order although nr is the third column.
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(members[i][0], std::to_string(10 + i));
  // k = 2 splits the two clouds.
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(members[i][1], i <= 5 ? "1" : "2") << i;
  EXPECT_NE(plain.out.find("Variables      2: x, y\n"), std::string::npos) << plain.out;
}

TEST(ZolvAnalysis, DroppedCasesAreCountedAndLeftEmptyInTheMemberships) {
  CScratchDir dir;
  dir.Write("d.csv", "case,x,y\n1,1,2\n2,NA,1\n3,2,1\n4, nan ,8\n5,9,8\n6,8,\n7,8,9\n");
  const CZolvRun run = RunZolv(dir, {"hierarchical", "d.csv", "--missing", "drop", "--min-groups", "1",
                                     "--max-groups", "2", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("zolv: 3 cases with a missing value left out of the analysis (lines 3, 5, 7)"),
            std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Cases          4 used, 3 dropped for missing values"), std::string::npos);
  // Dropped cases keep their row with empty cells, so the file still lines up with the input.
  // Cases 1 and 3 lie near (1, 2), 5 and 7 near (9, 8), which gives groups 1 and 2.
  EXPECT_EQ(ReadFileText(dir / "out/memberships.csv"),
            "case,k1,k2\n1,1,1\n2,,\n3,1,1\n4,,\n5,1,2\n6,,\n7,1,2\n");
  // The means are over the four cases analysed.
  const Rows means = ReadRows(dir / "out/means.csv");
  // Group 1 of k = 1 holds cases 1, 3, 5 and 7: x is (1 + 2 + 9 + 8) / 4 = 5 and y is (2 + 1 + 8 +
  // 9) / 4 = 5.
  EXPECT_EQ(means[1], (std::vector<std::string>{"1", "1", "4", "5", "5"}));
}

// The fixture for standardisation: x has mean 2 and standard deviation 1
// (divisor n); y spans 100 to 400.
const char* const kScales = "case,x,y\n1,1,100\n2,3,400\n3,1,200\n4,3,300\n";

TEST(ZolvAnalysis, StandardisationIsRecordedInTheModelAndSilencesTheScaleWarning) {
  CScratchDir dir;
  dir.Write("d.csv", kScales);
  const CZolvRun raw = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "2"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  // Sample variances: x 4/3, y 50000/3, a factor of 12500.
  EXPECT_NE(raw.err.find("warning: the variances differ by a factor of 12500: \"y\" has the largest"),
            std::string::npos) << raw.err;
  EXPECT_NE(raw.err.find("\"x\" the smallest"), std::string::npos) << raw.err;

  struct CExample {
    const char* method;
    std::vector<double> center, scale;
    const char* preparation;
  };
  // A value is prepared as (value - center) / scale. For z the squared deviations of y sum to
  // 50000 and are divided by n = 4, hence sqrt(12500). For range the center is the minimum and the
  // scale is maximum minus minimum: 3 - 1 = 2 for x, 400 - 100 = 300 for y.
  const std::vector<CExample> cases = {
      {"z", {2.0, 250.0}, {1.0, std::sqrt(12500.0)}, "z-scores"},
      {"range", {1.0, 100.0}, {2.0, 300.0}, "range (each variable minus its minimum"},
  };
  for (const CExample& c : cases) {
    SCOPED_TRACE(c.method);
    const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "2", "--standardize", c.method,
                                       "--out", c.method});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(std::string("Preparation    ") + c.preparation), std::string::npos);
    const nlohmann::json model = nlohmann::json::parse(ReadFileText(dir / (std::string(c.method) + "/model.json")));
    EXPECT_EQ(model["standardization"]["method"], c.method);
    for (size_t v = 0; v < 2; ++v) {
      EXPECT_NEAR(model["standardization"]["center"][v].get<double>(), c.center[v], 1e-12);
      EXPECT_NEAR(model["standardization"]["scale"][v].get<double>(), c.scale[v], 1e-9);
    }
  }

  // Values whose squares overflow a double are standardised all the same
  // (x / 1e160 is 0, 1, 2, 3: mean 1.5, deviation sqrt(1.25)); unscaled, the
  // engines would refuse them, and their variance is not compared.
  dir.Write("huge.csv", "case,x,y\n1,0,100\n2,1e160,400\n3,2e160,200\n4,3e160,300\n");
  const CZolvRun raw_huge = RunZolv(dir, {"kmeans", "huge.csv", "--max-groups", "2"});
  EXPECT_EQ(raw_huge.status, 1);
  EXPECT_EQ(raw_huge.err.find("warning"), std::string::npos) << raw_huge.err;
  const CZolvRun huge = RunZolv(dir, {"kmeans", "huge.csv", "--max-groups", "2", "--standardize", "z",
                                      "--out", "huge"});
  ASSERT_EQ(huge.status, 0) << huge.err;
  const nlohmann::json model = nlohmann::json::parse(ReadFileText(dir / "huge/model.json"));
  // Dividing first makes the tolerance relative: neighbouring doubles at this size lie more than
  // 1e144 apart, so 1e-12 on the raw values would demand exact equality.
  EXPECT_NEAR(model["standardization"]["center"][0].get<double>() / 1e160, 1.5, 1e-12);
  EXPECT_NEAR(model["standardization"]["scale"][0].get<double>() / 1e160, std::sqrt(1.25), 1e-12);
}

TEST(ZolvAnalysis, TheModelRecordsTheRunAndAssignsItsOwnCasesAsTheRunDid) {
  CScratchDir dir;
  dir.Write("d.csv", kPlain);
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--id", "nr", "--exclude", "label", "--max-groups",
                                     "4", "--seed", "0", "--standardize", "z", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json model = nlohmann::json::parse(ReadFileText(dir / "out/model.json"));
  EXPECT_EQ(model["format_version"], 1);
  EXPECT_EQ(model["zolv_version"], ZOLV_VERSION);
  EXPECT_EQ(model["engine"], "kmeans");
  EXPECT_EQ(model["parameters"]["seed"], 0);
  EXPECT_EQ(model["parameters"]["replications"], 10);
  EXPECT_EQ(model["parameters"]["start"], "distance");
  // Seed 0 takes one from the clock, which the report shows.
  const int seed = model["seed_used"].get<int>();
  EXPECT_GE(seed, 1);
  // The report right-aligns the seed in ten columns, so seed 42 would be preceded by eight spaces.
  // A positive int has at most ten digits, so the padding cannot go below zero.
  EXPECT_NE(run.out.find("Random number seed                    " + std::string(10 - std::to_string(seed).size(), ' ') +
                         std::to_string(seed)), std::string::npos);
  EXPECT_EQ(model["variables"], (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(model["data"]["file"], "d.csv");
  EXPECT_EQ(model["data"]["id_column"], "nr");
  EXPECT_EQ(model["data"]["cases_used"], 10);
  std::FILE* digest = popen(("sha256sum " + (dir / "d.csv")).c_str(), "r");
  ASSERT_NE(digest, nullptr);
  // sha256sum prints 64 hex digits and then the file name; only the digits are read, and the
  // zeroed 65th byte ends the string.
  char hex[65] = {};
  ASSERT_EQ(std::fread(hex, 1, 64, digest), 64u);
  pclose(digest);
  EXPECT_EQ(model["data"]["sha256"], std::string(hex));
  const Rows means = ReadRows(dir / "out/means.csv");
  // row runs on across the solutions because means.csv lists the groups of k = 2, 3 and 4 one
  // after another: 2 + 3 + 4 = 9 rows after the header, so it must end at 10.
  size_t row = 1;
  for (const auto& solution : model["solutions"])
    for (int g = 0; g < solution["k"].get<int>(); ++g, ++row) {
      ASSERT_LT(row, means.size());
      EXPECT_EQ(std::to_string(solution["sizes"][g].get<int>()), means[row][2]);
      // Exact comparison works because both files write enough digits to restore the same double.
      for (size_t v = 0; v < 2; ++v)
        EXPECT_EQ(solution["means"][g][v].get<double>(), std::strtod(means[row][3 + v].c_str(), nullptr));
    }
  EXPECT_EQ(row, means.size());

  // The raw cases of the run, assigned with the model, land where the run put them.
  const CZolvRun all = RunZolv(dir, {"assign", "out/model.json", "d.csv", "--id", "nr", "--out", "assigned"});
  ASSERT_EQ(all.status, 0) << all.err;
  // d.csv holds raw values while the run worked on z-scores, so assign has to apply the
  // standardisation stored in the model to measure distances as the run did.
  EXPECT_EQ(ReadFileText(dir / "assigned/memberships.csv"), ReadFileText(dir / "out/memberships.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "assigned/means.csv"));
  // New cases in another column order, one of them incomplete, one k only, to standard output.
  dir.Write("new.csv", "y,nr,x\n9,100,9\n,101,1\n2,102,1.5\n");
  const Rows run4 = ReadRows(dir / "out/memberships.csv");
  const CZolvRun some = RunZolv(dir, {"assign", "out/model.json", "new.csv", "--id", "nr", "--k", "2",
                                      "--missing", "drop"});
  ASSERT_EQ(some.status, 0) << some.err;
  // Case 100 at x 9, y 9 is expected with case 16, row 6 of the run, and case 102 at x 1.5, y 2
  // with case 11, row 1; column 1 holds k = 2. Columns are matched by name, as y comes first here.
  // Case 101 lacks y and keeps an empty cell.
  EXPECT_EQ(some.out, "nr,k2\n100," + run4[6][1] + "\n101,\n102," + run4[1][1] + "\n");
  EXPECT_NE(some.err.find("1 case with a missing value left out"), std::string::npos);
}

TEST(ZolvAnalysis, AGroupWithoutMembersInTheModelTakesNoNewCase) {
  CScratchDir dir;
  // Two distinct points cannot fill three groups: one stays empty, its means
  // the engine's zero vector.
  dir.Write("d.csv", "case,x,y\n1,1,1\n2,1,1\n3,1,1\n4,1,1\n5,9,9\n");
  dir.Write("new.csv", "case,x,y\n6,0,0\n7,9,9\n");
  ASSERT_EQ(RunZolv(dir, {"kmeans", "d.csv", "--min-groups", "3", "--max-groups", "3", "--out", "out"}).status, 0);
  const nlohmann::json model = nlohmann::json::parse(ReadFileText(dir / "out/model.json"));
  const nlohmann::json& sizes = model["solutions"][0]["sizes"];
  // Case 6 at (0, 0) lies right on the zero vector, nearer than (1, 1), so without a rule against
  // empty groups it would land in one.
  const CZolvRun run = RunZolv(dir, {"assign", "out/model.json", "new.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "case,k3");
  for (int i = 0; i < 2 && std::getline(lines, line); ++i) {
    const int group = std::stoi(line.substr(line.find(',') + 1));
    ASSERT_GE(group, 1) << line;
    // Groups are one-based in the output but sizes is indexed from 0.
    EXPECT_GT(sizes[static_cast<size_t>(group - 1)].get<int>(), 0) << line;
  }
}

TEST(ZolvAnalysis, MeansCsvAndModelJsonStartAnotherRunAlike) {
  CScratchDir dir;
  dir.Write("d.csv", kPlain);
  // Sharing these options gives the later runs the same k = 2 and 3 that the first run's files
  // hold means for.
  const std::vector<std::string> common = {"--id", "nr", "--exclude", "label", "--max-groups", "3"};
  std::vector<std::string> first = {"kmeans", "d.csv", "--out", "first"};
  first.insert(first.end(), common.begin(), common.end());
  ASSERT_EQ(RunZolv(dir, first).status, 0);
  std::vector<std::string> outputs;
  for (const char* source : {"first/means.csv", "first/model.json"}) {
    // With the start given instead of drawn, further replications would begin from the same means.
    std::vector<std::string> args = {"kmeans", "d.csv", "--start", "user-means", "--user-means", source,
                                     "--replications", "1", "--out", std::string("from_") + source[6]};
    args.insert(args.end(), common.begin(), common.end());
    const CZolvRun run = RunZolv(dir, args);
    ASSERT_EQ(run.status, 0) << source << ": " << run.err;
    outputs.push_back(ReadFileText(dir / (std::string("from_") + source[6] + "/means.csv")));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  // Started from its own converged means, k-means stays there.
  EXPECT_EQ(outputs[0], ReadFileText(dir / "first/means.csv"));
}

TEST(ZolvAnalysis, TheSummaryFollowsTheReportWithTheKeptReplicationsReproducibility) {
  CScratchDir dir;
  dir.Write("d.csv", kPlain);
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--id", "nr", "--exclude", "label", "--max-groups",
                                     "4", "--replications", "5", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t summary = run.out.find("\nSummary across numbers of groups");
  ASSERT_NE(summary, std::string::npos);
  const Rows rows = ReadRows(dir / "out/summary.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "k");
  // Each k's reproducibility is the one the report names for its kept replication.
  size_t from = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    // The report comes before the summary and names each k in turn. A search that finds nothing
    // yields npos, which is larger than summary, so the assertion below ends the test.
    from = run.out.find("has the best reproducibility (", from);
    ASSERT_LT(from, summary);
    // 30 is the length of the phrase searched for, opening bracket included.
    const size_t start = from + 30;
    const std::string shown = run.out.substr(start, run.out.find('%', start) - start);
    char printed[32];
    // summary.csv holds a fraction and the report a percentage with one decimal, so 1 has to print
    // as 100.0.
    std::snprintf(printed, sizeof printed, "%.1f", std::strtod(rows[r][1].c_str(), nullptr) * 100.0);
    EXPECT_EQ(shown, printed) << "k " << rows[r][0];
    EXPECT_EQ(rows[r][3], "5");
    const int agreeing = std::stoi(rows[r][2]);
    EXPECT_GE(agreeing, 1);
    EXPECT_LE(agreeing, 5);
    // Stepping past this match makes the next search find the next k's line instead of the same
    // one.
    ++from;
  }
  // k = 2 splits the clouds whatever the start: every replication finds it.
  EXPECT_EQ(rows[1][2], "5");
  EXPECT_EQ(rows[1][8], "5");
  EXPECT_EQ(rows[1][9], "5");
  EXPECT_NE(run.out.find("     2           100.0%       5/5"), std::string::npos) << run.out.substr(summary);

  // One group: the agreement is undefined, so neither figure is shown.
  const CZolvRun one = RunZolv(dir, {"kmeans", "d.csv", "--id", "nr", "--exclude", "label", "--min-groups",
                                     "1", "--max-groups", "2", "--replications", "5", "--out", "one"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("\n     1                -         -"), std::string::npos) << one.out;
  const Rows oneRows = ReadRows(dir / "one/summary.csv");
  ASSERT_EQ(oneRows.size(), 3u);
  // The two undefined figures are empty cells, where the report prints a dash; the number of
  // replications is still given.
  EXPECT_EQ(std::vector<std::string>(oneRows[1].begin(), oneRows[1].begin() + 4),
            (std::vector<std::string>{"1", "", "", "5"}));
}

TEST(ZolvAnalysis, VersionIsShown) {
  CScratchDir dir;
  const CZolvRun run = RunZolv(dir, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("zolv ") + ZOLV_VERSION + "\n");
}

}  // namespace

namespace {

TEST(ZolvAnalysis, AboveTenThousandCasesTheSilhouetteIsTakenOnASampleAndSaysSo) {
  CScratchDir dir;
  std::string data = "case,x\n";
  // Even cases fall on 0 to 6 and odd ones on 50 to 54, so case 8 gets 1 and case 7 gets 52. The
  // count is one above the limit, so sampling must set in.
  for (int i = 1; i <= 10001; ++i) data += std::to_string(i) + ',' + std::to_string(i % 2 == 0 ? i % 7 : 50 + i % 5) + '\n';
  dir.Write("d.csv", data);
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "2", "--replications", "1", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Silhouette on a sample of 10000 of the 10001 cases, drawn with the run's seed."),
            std::string::npos);
  const Rows rows = ReadRows(dir / "out/summary.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][7], "10000");
  // Two groups far apart: every width is close to 1.
  EXPECT_GT(std::strtod(rows[1][6].c_str(), nullptr), 0.9);
}

}  // namespace
