/*
 * Checks how estimation results become CSV text and how a set of files replaces the previous one
 * in a directory. The formatting tests compare exact strings built from one sample. The staging
 * tests follow one path: constructing CStagedFiles claims the directory, Add stages content,
 * Commit publishes the set as a whole, and destruction without Commit removes what was staged. To
 * check that no half-replaced set shows, a subclass fails or kills the process at the first
 * rename, then at the second and so on, until a run gets through.
 */
#include "cli/output/result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/input/input_error.h"
#include "tests/cli/zolv_process.h"

namespace {

// means holds one group after another, k times the number of variables in all; memberships holds a
// zero-based group per case, with -1 for none. The caller must keep the lengths consistent, as
// nothing here checks them.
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
  r.caseLabels = {"7", "3", "9"};
  // k = 2 leaves case 3 unassigned; k = 4 has an empty group with NaN means.
  r.solutions.push_back(Solution(2, {0.1, 1.0 / 3.0, -2.5, 1e300}, {1, -1, 0}));
  // With two variables, the third pair of means belongs to group 3, which no case is in. Its size
  // comes out as 0, and both NaN signs print as nan.
  r.solutions.push_back(Solution(4, {1, 2, 3, 4, NAN, -NAN, -INFINITY, 0}, {0, 1, 3}));
  r.hasEnsemble = true;
  r.ensemble.solutionGroups = {3, 2};
  // One row per case and one column per solution, zero-based: case 7's {2, 0} is written as 3,1
  // under s1:3 and s2:2.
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

// The names a user sees in dir (zolv's own bookkeeping starts with ".zolv-").
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".zolv-", 0) != 0) names.insert(name);
  }
  return names;
}

// zolv's bookkeeping entries in dir.
std::set<std::string> Bookkeeping(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".zolv-", 0) == 0) names.insert(name);
  }
  return names;
}

// What each of names reads as in dir; "-" for a name that reads as nothing.
std::string Contents(const CScratchDir& dir, const std::vector<std::string>& names) {
  std::string text;
  // exists follows links, so a link whose target is gone counts as "-". After PrepareOldSet the
  // four names read "old a;old b;-;old m;".
  for (const std::string& name : names)
    text += (std::filesystem::exists(dir / name) ? ReadFileText(dir / name) : std::string("-")) + ";";
  return text;
}

// The names the tests' runs may write.
const std::vector<std::string> kNames = {"a.csv", "b.csv", "c.csv", "m.csv"};

void CommitSet(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& set) {
  // A commit replaces the whole set: a name in kNames that is not added is gone afterwards, as
  // b.csv is once only a.csv is committed.
  CStagedFiles files(dir, kNames);
  for (const auto& [name, content] : set) files.Add(name, content);
  files.Commit();
}

TEST(ResultFiles, LeavesOnlyCompleteFilesBehind) {
  CScratchDir dir;
  {
    CStagedFiles files(dir / "new/sub");
    // WriteResultFiles has to commit by itself, since no Commit follows here and an uncommitted
    // set would vanish at the closing brace.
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
    // Both a and b are made for this run and must go with it, while kept was there before and has
    // to stay.
    CStagedFiles files(dir / "kept/a/b");
    files.Add("x.csv", "x");
  }
  EXPECT_EQ(Bookkeeping(dir / "kept"), std::set<std::string>{});
  EXPECT_EQ(Listing(dir / "kept"), std::set<std::string>{});
  {
    CStagedFiles files(dir / "kept");
  }
  EXPECT_EQ(Bookkeeping(dir / "kept"), std::set<std::string>{});
}

TEST(StagedFiles, ASecondRunIntoTheSameDirectoryIsRefusedAndTouchesNothing) {
  CScratchDir dir;
  CommitSet(dir.Path().string(), {{"a.csv", "old a"}});
  CStagedFiles first(dir.Path().string());
  first.Add("a.csv", "first a");
  try {
    // The refusal comes from the constructor, before anything is staged. Both objects live in one
    // process, so a lock owned by the process as a whole would not be enough.
    CStagedFiles second(dir.Path().string());
    ADD_FAILURE() << "a second run was let in";
  } catch (const CInputError& e) {
    EXPECT_NE(std::string(e.what()).find("another zolv run is writing into this directory"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadFileText(dir / "a.csv"), "old a");
  // Commit also gives up the claim on the directory: first is still in scope when CommitSet below
  // opens it again.
  first.Commit();
  EXPECT_EQ(ReadFileText(dir / "a.csv"), "first a");
  // Once the first has ended, the directory is free again.
  CommitSet(dir.Path().string(), {{"a.csv", "third a"}});
  EXPECT_EQ(ReadFileText(dir / "a.csv"), "third a");
}

TEST(StagedFiles, ADirectoryMovedAwayDuringTheRunGetsItsFilesAndNoLeftovers) {
  CScratchDir dir;
  {
    CStagedFiles files(dir / "out");
    // From here the path given to the constructor no longer exists, so staging and cleanup must
    // reach the directory by something other than that path.
    std::filesystem::rename(dir / "out", dir / "moved");
    files.Add("a.csv", "a");
  }
  EXPECT_EQ(Bookkeeping(dir / "moved"), std::set<std::string>{});
  {
    CStagedFiles files(dir / "moved");
    std::filesystem::rename(dir / "moved", dir / "moved2");
    files.Add("a.csv", "a");
    files.Commit();
  }
  EXPECT_EQ(ReadFileText(dir / "moved2/a.csv"), "a");
}

// Fails the Nth rename it is asked for, as a full or broken file system
// would; or, with kill set, performs it and then dies by SIGKILL.
class CFailingStagedFiles : public CStagedFiles {
 public:
  CFailingStagedFiles(const std::string& dir, int failAt, bool kill = false)
      : CStagedFiles(dir, kNames), failAt_(failAt), kill_(kill) {}
  int Renames() const { return calls_; }

 protected:
  int Rename(const std::string& from, const std::string& to, unsigned flags) override {
    // Only the call numbered failAt_ is disturbed; later ones go through, so renames needed to
    // undo a commit are not blocked. Failure is reported as a returned error number, not an
    // exception.
    if (++calls_ != failAt_) return CStagedFiles::Rename(from, to, flags);
    if (!kill_) return EIO;
    CStagedFiles::Rename(from, to, flags);
    // SIGKILL cannot be caught, so no destructor runs and the directory stays as the last rename
    // left it.
    raise(SIGKILL);
    return EIO;
  }

 private:
  int failAt_;
  bool kill_;
  int calls_ = 0;
};

// The directory before a commit of {a, b, c} over a set {a, b, m}: plain
// files (an older zolv's, or made by hand), or a set committed by zolv.
void PrepareOldSet(const CScratchDir& dir, bool plainFiles) {
  if (plainFiles) {
    dir.Write("a.csv", "old a");
    dir.Write("b.csv", "old b");
    dir.Write("m.csv", "old m");
  } else {
    CommitSet(dir.Path().string(), {{"a.csv", "old a"}, {"b.csv", "old b"}, {"m.csv", "old m"}});
  }
}

const std::string kNew = "new a;new b;new c;-;";

TEST(StagedFiles, AFailedStepLeavesThePreviousSet) {
  for (const bool plainFiles : {true, false}) {
    // The number of renames is not fixed here: failAt grows until a commit needs fewer than failAt
    // of them and succeeds, which ends the loop.
    for (int failAt = 1;; ++failAt) {
      CScratchDir dir;
      PrepareOldSet(dir, plainFiles);
      const std::string before = Contents(dir, kNames);
      bool failed = false;
      {
        CFailingStagedFiles files(dir.Path().string(), failAt);
        files.Add("a.csv", "new a");
        files.Add("b.csv", "new b");
        files.Add("c.csv", "new c");
        try {
          files.Commit();
        } catch (const CInputError&) {
          failed = true;
        }
      }
      if (!failed) {
        EXPECT_EQ(Contents(dir, kNames), kNew);
        break;
      }
      EXPECT_EQ(Contents(dir, kNames), before) << plainFiles << " " << failAt;
      EXPECT_EQ(Listing(dir.Path().string()), (std::set<std::string>{"a.csv", "b.csv", "m.csv"}))
          << plainFiles << " " << failAt;
      ASSERT_LT(failAt, 10);
    }
  }
}

TEST(StagedFiles, AKillAtAnyStepLeavesOneWholeSetAndTheNextRunCleansUp) {
  for (const bool plainFiles : {true, false}) {
    for (int killAt = 1;; ++killAt) {
      CScratchDir dir;
      PrepareOldSet(dir, plainFiles);
      const std::string before = Contents(dir, kNames);
      const pid_t child = fork();
      if (child == 0) {
        CFailingStagedFiles files(dir.Path().string(), killAt, true);
        files.Add("a.csv", "new a");
        files.Add("b.csv", "new b");
        files.Add("c.csv", "new c");
        files.Commit();
        // _exit skips destructors and exit handlers, so the child neither tears down its copy of
        // dir nor reports as a test program.
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      const std::string seen = Contents(dir, kNames);
      EXPECT_TRUE(seen == before || seen == kNew) << plainFiles << " " << killAt << ": " << seen;
      // The next run finds the directory usable and leaves one generation.
      CommitSet(dir.Path().string(), {{"a.csv", "next a"}});
      EXPECT_EQ(Contents(dir, kNames), "next a;-;-;-;");
      EXPECT_EQ(Bookkeeping(dir.Path().string()).size(), 2u);  // .zolv-current and its generation
      // A normal exit means killAt lay beyond the last rename, so each step has been tried.
      if (WIFEXITED(status)) break;
      ASSERT_LT(killAt, 10);
    }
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

TEST(StagedFiles, ALateCancelLeavesThePreviousSet) {
  CScratchDir dir;
  CommitSet(dir.Path().string(), {{"a.csv", "old a"}});
  {
    CStagedFiles files(dir.Path().string());
    files.Add("a.csv", "new a");
    files.Add("c.csv", "new c");
    // The callback runs before the new set becomes visible, and what it throws comes out of
    // Commit.
    EXPECT_THROW(files.Commit([] { throw std::runtime_error("cancelled"); }), std::runtime_error);
  }
  EXPECT_EQ(Contents(dir, {"a.csv", "c.csv"}), "old a;-;");
  EXPECT_EQ(Listing(dir.Path().string()), std::set<std::string>{"a.csv"});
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
  // The link to victim has been replaced, not written through. The new one is relative, so it
  // still resolves after the directory is moved.
  EXPECT_EQ(std::filesystem::read_symlink(dir / "out/b.csv"), ".zolv-current/b.csv");
  EXPECT_EQ(ReadFileText(dir / "out/b.csv"), "new b");
}

}  // namespace
