// zolv's view of the k-means replications: replications.csv beside the
// summary, --keep, the warnings on standard error, and the default ensemble.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/input/csv_reader.h"
#include "tests/cli/zolv_process.h"

namespace {

using Row = std::vector<std::string>;

// The header becomes row 0, so data rows count from 1. With the smallest solution at 2 groups, the
// summary row for k groups is at index k - 1, which the tests below rely on.
std::vector<Row> ReadRows(const std::string& path) {
  const CCsvTable table = CCsvReader::ReadFile(path);
  std::vector<Row> rows{table.header.fields};
  for (const CCsvRow& row : table.rows) rows.push_back(row.fields);
  return rows;
}

// 80 cases on a small integer grid without clear groups, so that the
// replications of 3 to 5 groups end in different local optima.
std::string GridData() {
  std::string text = "case,x,y\n";
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same cases on every
  // run. The low 16 bits are dropped because the lowest bits of such a generator repeat after
  // short periods. The first state is 3554416254; shifted it is 54236, so x is 6, and the next
  // state gives y = 6: the first row is 1,6,6.
  uint32_t state = 12345;
  for (int i = 1; i <= 80; ++i) {
    state = state * 1103515245u + 12345u;
    const int x = static_cast<int>((state >> 16) % 10);
    state = state * 1103515245u + 12345u;
    const int y = static_cast<int>((state >> 16) % 10);
    text += std::to_string(i) + "," + std::to_string(x) + "," + std::to_string(y) + "\n";
  }
  return text;
}

// The rows of replications.csv for k, by replication.
std::vector<Row> RowsOf(const std::vector<Row>& rows, int k) {
  std::vector<Row> out;
  // Starts after the header and keeps the file's order, so index r of the result is replication r
  // + 1.
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i][0] == std::to_string(k)) out.push_back(rows[i]);
  return out;
}

TEST(ZolvReplications, EveryReplicationIsListedAndTheKeptOneIsTheSummarysRow) {
  CScratchDir dir;
  dir.Write("d.csv", GridData());
  for (const std::string keep : {"reproducible", "lowest-ss"}) {
    SCOPED_TRACE(keep);
    const std::string out = "out-" + keep;
    const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--min-groups", "2", "--max-groups", "5",
                                       "--replications", "6", "--keep", keep, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> reps = ReadRows(dir / (out + "/replications.csv"));
    EXPECT_EQ(reps[0], (Row{"groups", "replication", "start", "iterations", "capped", "within_ss",
                            "score", "kept"}));
    // The header plus six replications for each of the four group counts 2 to 5: 25 rows.
    ASSERT_EQ(reps.size(), 1u + 4 * 6);
    const std::vector<Row> summary = ReadRows(dir / (out + "/summary.csv"));
    // Columns are read by position below, so the test stops here if index 10 holds another column.
    ASSERT_EQ(summary[0][10], "lowest_within_ss");
    bool someDiffer = false;
    for (int k = 2; k <= 5; ++k) {
      const std::vector<Row> rows = RowsOf(reps, k);
      ASSERT_EQ(rows.size(), 6u);
      // Stays -1 when no row is flagged, and the assertion after the loop then stops the test
      // before rows[kept] is read. The infinities let the first replication set both extremes.
      int kept = -1;
      double lowest = INFINITY, bestScore = -INFINITY;
      for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(rows[r][1], std::to_string(r + 1));
        EXPECT_EQ(rows[r][2], "distance");
        if (rows[r][7] == "1") kept = r;
        lowest = std::min(lowest, std::stod(rows[r][5]));
        bestScore = std::max(bestScore, std::stod(rows[r][6]));
      }
      ASSERT_GE(kept, 0) << k;
      const Row& s = summary[k - 1];
      ASSERT_EQ(s[0], std::to_string(k));
      // The kept replication is the solution the summary measures.
      EXPECT_EQ(s[4], rows[kept][5]) << k;
      // Compared as text, so both files must also write the number with the same digits.
      EXPECT_EQ(s[1], rows[kept][6]) << k;
      EXPECT_EQ(std::stod(s[10]), lowest) << k;
      // Either rule is checked by value, not by replication number, so any of several tied
      // replications may be the kept one.
      if (keep == "lowest-ss") {
        EXPECT_EQ(std::stod(rows[kept][5]), lowest) << k;
      } else {
        EXPECT_EQ(std::stod(rows[kept][6]), bestScore) << k;
      }
      // Set once the kept solution of some k fits worse than the best replication. Without such a
      // k both rules would keep equally good fits and the fixture could not tell them apart.
      someDiffer = someDiffer || std::stod(s[4]) != lowest;
    }
    // The fixture shows the trade-off: the most reproducible is not always the best fit.
    if (keep == "reproducible") {
      EXPECT_TRUE(someDiffer);
    }
    const nlohmann::json model = nlohmann::json::parse(ReadFileText(dir / (out + "/model.json")));
    EXPECT_EQ(model["parameters"]["keep"], keep);
  }
  const CZolvRun bad = RunZolv(dir, {"kmeans", "d.csv", "--keep", "best"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--keep"), std::string::npos) << bad.err;
}

TEST(ZolvReplications, LowestSsRelabelsItsSolutionsAfterTheOneWithAGroupFewer) {
  CScratchDir dir;
  dir.Write("d.csv", GridData());
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--min-groups", "2", "--max-groups", "5",
                                     "--replications", "6", "--keep", "lowest-ss", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> members = ReadRows(dir / "out/memberships.csv");
  // Group g of k - 1 groups (g < k - 1) goes mostly to group g of k groups:
  // each of the first k - 2 groups keeps the largest share of its cases
  // among the groups not taken by a lower one.
  for (size_t column = 2; column < members[0].size(); ++column) {
    // Headers read k2, k3 and so on, so dropping the first letter leaves the group count. Column 0
    // holds the case and column 1 has no coarser solution to its left, hence the start at column
    // 2, where k is 3.
    const int k = std::stoi(members[0][column].substr(1));
    // Counts cases by their group among k - 1 groups and their group among k. Looking up a pair
    // that did not occur gives 0, so the comparisons need no check for it.
    std::map<std::pair<int, int>, int> table;
    for (size_t i = 1; i < members.size(); ++i)
      ++table[{std::stoi(members[i][column - 1]), std::stoi(members[i][column])}];
    // For k = 4, group 1 is compared with new groups 2 to 4, and group 2 with 3 and 4. Lower new
    // groups are left out as already taken, and old group 3 has no condition.
    for (int g = 1; g <= k - 2; ++g)
      for (int c = g + 1; c <= k; ++c)
        EXPECT_GE(table[std::make_pair(g, g)], table[std::make_pair(g, c)])
            << "k " << k << " group " << g << " column " << c;
  }
}

TEST(ZolvReplications, CappedRunsAndAnUnmetGroupSizeAreWarnedOfOnStandardError) {
  CScratchDir dir;
  dir.Write("d.csv", GridData());
  // One pass cannot converge from cases as centres: every replication is capped.
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--min-groups", "2", "--max-groups", "3",
                                     "--replications", "4", "--iterations", "1",
                                     "--min-group-size", "70", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two group counts with four replications each make the 8. Two groups of at least 70 would need
  // 140 cases and there are 80, so the size warning below is certain too.
  EXPECT_NE(run.err.find("zolv: warning: 8 of 8 replications stopped at the iteration cap (1) "
                         "without converging, for k = 2, 3; --iterations N raises the cap"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("no replication reached the minimum group size (70) for k = 2, 3"),
            std::string::npos)
      << run.err;
  for (const Row& row : RowsOf(ReadRows(dir / "out/replications.csv"), 2)) {
    EXPECT_EQ(row[3], "1");
    EXPECT_EQ(row[4], "1");
  }
  const CZolvRun plenty = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "3"});
  ASSERT_EQ(plenty.status, 0) << plenty.err;
  EXPECT_EQ(plenty.err.find("warning"), std::string::npos) << plenty.err;
}

TEST(ZolvReplications, IdenticalReplicationsOfADeterministicStartAreNotShownAsEvidence) {
  CScratchDir dir;
  // At most 50 cases: the density start examines them all, the same way each time.
  dir.Write("d.csv", "case,x\n1,1\n2,2\n3,3\n4,10\n5,11\n6,12\n7,30\n8,31\n");
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--start", "density", "--min-groups", "2",
                                     "--max-groups", "3", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("     2                - identical"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("identical: every replication began from the same deterministic start"),
            std::string::npos);
  const std::vector<Row> summary = ReadRows(dir / "out/summary.csv");
  // Row 1 is the 2-group solution, and column 11 flags its replications as identical. The mixed
  // starts below must leave the flag at 0.
  EXPECT_EQ(summary[1][11], "1");
  const CZolvRun mixed = RunZolv(dir, {"kmeans", "d.csv", "--start", "mixed", "--max-groups", "3",
                                       "--out", "mixed"});
  ASSERT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(ReadRows(dir / "mixed/summary.csv")[1][11], "0");
  EXPECT_EQ(RowsOf(ReadRows(dir / "mixed/replications.csv"), 2)[1][2], "hierarchical");
}

TEST(ZolvReplications, AnEnsembleWithoutBaseRunsUsesTheDefaultOnesAndListsItsFirstStep) {
  CScratchDir dir;
  dir.Write("d.csv", GridData());
  const CZolvRun run = RunZolv(dir, {"ensemble", "d.csv", "--min-groups", "2", "--max-groups", "3",
                                     "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Ensemble       the default base runs (12): k-means for 2..4 groups from "
                         "the distance, hierarchical and density starts, and average linkage for "
                         "2..4 groups"),
            std::string::npos)
      << run.out;
  const nlohmann::json model = nlohmann::json::parse(ReadFileText(dir / "out/model.json"));
  const nlohmann::json& runs = model["parameters"]["runs"];
  ASSERT_EQ(runs.size(), 12u);
  EXPECT_EQ(runs[0], (nlohmann::json{{"kind", "kmeans"}, {"groups", 2}, {"start", "distance"}}));
  // The k-means runs go by group count and then by start: index 5 is one full set of three starts
  // for 2 groups, then the third start for 3. They fill indexes 0 to 8, the linkage runs 9 to 11.
  EXPECT_EQ(runs[5], (nlohmann::json{{"kind", "kmeans"}, {"groups", 3}, {"start", "density"}}));
  EXPECT_EQ(runs[11], (nlohmann::json{{"kind", "hierarchical"}, {"groups", 4}, {"linkage", "average"}}));
  EXPECT_EQ(ReadRows(dir / "out/ensemble.csv")[0].size(), 13u);
  // The first consensus step's thirty replications, the kept one's score the
  // summary's reproducibility; the lite runs report no passes.
  const std::vector<Row> reps = ReadRows(dir / "out/replications.csv");
  const std::vector<Row> summary = ReadRows(dir / "out/summary.csv");
  for (int k = 2; k <= 3; ++k) {
    const std::vector<Row> rows = RowsOf(reps, k);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[1][2], "hierarchical");
    EXPECT_EQ(rows[1][3], "");
    // Counted rather than located, so that two flagged replications fail as well as none.
    int kept = 0;
    for (const Row& row : rows)
      if (row[7] == "1") {
        ++kept;
        EXPECT_EQ(row[6], summary[k - 1][1]) << k;
      }
    EXPECT_EQ(kept, 1) << k;
  }
}

}  // namespace
