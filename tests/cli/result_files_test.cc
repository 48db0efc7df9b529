#include "cli/output/result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include <cerrno>
#include <unistd.h>

#include "cli/input/input_error.h"
#include "tests/cli/zolv_process.h"

namespace {

CSolutionResult Solution(int32_t k, std::vector<double> means, std::vector<int32_t> memberships) {
  CSolutionResult s;
  s.k = k;
  s.means.Resize(static_cast<int32_t>(means.size()));
  for (size_t i = 0; i < means.size(); ++i) s.means[static_cast<int32_t>(i)] = means[i];
  s.memberships.Resize(static_cast<int32_t>(memberships.size()));
  for (size_t i = 0; i < memberships.size(); ++i) s.memberships[static_cast<int32_t>(i)] = memberships[i];
  return s;
}

CEstimationResults Sample() {
  CEstimationResults r;
  r.labels = {"x", "say \"a,b\""};
  r.caseNumbers = {7, 3, 9};
  // k = 2 leaves case 3 unassigned; k = 4 has an empty group with NaN means.
  r.solutions.push_back(Solution(2, {0.1, 1.0 / 3.0, -2.5, 1e300}, {1, -1, 0}));
  r.solutions.push_back(Solution(4, {1, 2, 3, 4, NAN, -NAN, -INFINITY, 0}, {0, 1, 3}));
  r.hasEnsemble = true;
  r.ensemble.solutionGroups = {3, 2};
  r.ensemble.ids = {{2, 0}, {0, 1}, {1, 1}};
  return r;
}

TEST(ResultFiles, WritesOneBasedGroupsZeroForUnassignedAndRoundTripMeans) {
  const CEstimationResults r = Sample();
  EXPECT_EQ(FormatMemberships(r), "case,k2,k4\n7,2,1\n3,0,2\n9,1,4\n");
  EXPECT_EQ(FormatMeans(r),
            "k,group,size,x,\"say \"\"a,b\"\"\"\n"
            "2,1,1,0.10000000000000001,0.33333333333333331\n"
            "2,2,1,-2.5,1.0000000000000001e+300\n"
            "4,1,1,1,2\n"
            "4,2,1,3,4\n"
            "4,3,0,nan,nan\n"
            "4,4,1,-inf,0\n");
  EXPECT_EQ(FormatEnsemble(r), "case,s1:3,s2:2\n7,3,1\n3,1,2\n9,2,2\n");
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(ResultFiles, LeavesOnlyCompleteFilesBehind) {
  CScratchDir dir;
  {
    CStagedFiles files(dir / "new/sub");
    WriteResultFiles(files, Sample());
  }
  EXPECT_EQ(Listing(dir / "new/sub"),
            (std::set<std::string>{"ensemble.csv", "means.csv", "memberships.csv"}));
  EXPECT_EQ(ReadFileText(dir / "new/sub/memberships.csv"), FormatMemberships(Sample()));

  // A directory that cannot be made: nothing appears, the failure is reported.
  dir.Write("file", "");
  EXPECT_THROW(CStagedFiles(dir / "file/sub"), CInputError);
}

TEST(StagedFiles, UncommittedFilesAndTheDirectoriesMadeForThemGo) {
  CScratchDir dir;
  std::filesystem::create_directory(dir / "kept");
  {
    CStagedFiles files(dir / "kept/a/b");
    files.Add("x.csv", "x");
  }
  EXPECT_EQ(Listing(dir / "kept"), std::set<std::string>{});
  {
    CStagedFiles files(dir / "kept");
  }
  EXPECT_EQ(Listing(dir / "kept"), std::set<std::string>{});
}

// Fails the Nth rename it is asked for, as a full or broken file system would.
class CFailingStagedFiles : public CStagedFiles {
 public:
  CFailingStagedFiles(const std::string& dir, int failAt) : CStagedFiles(dir), failAt_(failAt) {}

 protected:
  int Rename(const std::string& from, const std::string& to, unsigned flags) override {
    return ++calls_ == failAt_ ? EIO : CStagedFiles::Rename(from, to, flags);
  }

 private:
  int failAt_;
  int calls_ = 0;
};

TEST(StagedFiles, AFailedMovePutsBackWhatWasThere) {
  // Two files replace old ones, the third is new; each move in turn fails.
  for (int failAt = 1; failAt <= 3; ++failAt) {
    CScratchDir dir;
    dir.Write("a.csv", "old a");
    dir.Write("b.csv", "old b");
    {
      CFailingStagedFiles files(dir.Path().string(), failAt);
      files.Add("a.csv", "new a");
      files.Add("b.csv", "new b");
      files.Add("c.csv", "new c");
      EXPECT_THROW(files.Commit(), CInputError) << failAt;
    }
    EXPECT_EQ(Listing(dir.Path().string()), (std::set<std::string>{"a.csv", "b.csv"})) << failAt;
    EXPECT_EQ(ReadFileText(dir / "a.csv"), "old a") << failAt;
    EXPECT_EQ(ReadFileText(dir / "b.csv"), "old b") << failAt;
  }
}

TEST(StagedFiles, ADirectoryInTheWayStopsTheCommitBeforeAnyMove) {
  CScratchDir dir;
  dir.Write("a.csv", "old a");
  std::filesystem::create_directory(dir / "b.csv");
  CStagedFiles files(dir.Path().string());
  files.Add("a.csv", "new a");
  files.Add("b.csv", "new b");
  EXPECT_THROW(files.Commit(), CInputError);
  EXPECT_EQ(ReadFileText(dir / "a.csv"), "old a");
}

TEST(StagedFiles, PlantedLinksAreNeitherFollowedNorReused) {
  CScratchDir dir;
  const std::string victim = dir.Write("victim", "precious");
  std::filesystem::create_directory(dir / "out");
  // A link where a predictable temporary name would be, and one at a final name.
  std::filesystem::create_symlink(victim, dir / ("out/.a.csv.tmp" + std::to_string(getpid())));
  std::filesystem::create_symlink(victim, dir / "out/b.csv");
  {
    CStagedFiles files(dir / "out");
    files.Add("a.csv", "new a");
    files.Add("b.csv", "new b");
    files.Commit();
  }
  EXPECT_EQ(ReadFileText(victim), "precious");
  EXPECT_EQ(ReadFileText(dir / "out/a.csv"), "new a");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/b.csv"));
  EXPECT_EQ(ReadFileText(dir / "out/b.csv"), "new b");
}

}  // namespace
