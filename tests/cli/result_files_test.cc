#include "cli/result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cli/input_error.h"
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

TEST(ResultFiles, LeavesOnlyCompleteFilesBehind) {
  CScratchDir dir;
  WriteResultFiles(dir / "new/sub", Sample());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "new/sub"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ensemble.csv", "means.csv", "memberships.csv"}));
  EXPECT_EQ(ReadFileText(dir / "new/sub/memberships.csv"), FormatMemberships(Sample()));

  // A directory that cannot be made: nothing appears, the failure is reported.
  dir.Write("file", "");
  EXPECT_THROW(WriteResultFiles(dir / "file/sub", Sample()), CInputError);
}

}  // namespace
