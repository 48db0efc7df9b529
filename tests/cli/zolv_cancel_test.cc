// Cancelling zolv: at a scripted poll (the hidden --cancel-at-poll) for every
// engine, and with a real SIGINT during a long run.
#include <gtest/gtest.h>

#include <random>

#include "tests/cli/zolv_process.h"

namespace {

// Drives zolv as a child process in a scratch directory and checks what is left after a cancel and
// where the progress bar goes. The first test stops the engines through a scripted poll and the
// second interrupts a long run from outside, and both hand their result to ExpectCancelled, so the
// two routes are held to one exit status and one closing message. The last test runs to completion
// and checks that standard output stays free of the bar.
const char* const kCancelLine = "\n*Canceled by user";

// 130 is the shell's convention for a process ended by SIGINT, 128 + 2, and the scripted cancel
// must give it too. The file checks look under out, so callers have to pass --out out for them to
// mean anything.
void ExpectCancelled(const CScratchDir& dir, const CZolvRun& run, const std::string& context) {
  EXPECT_EQ(run.status, 130) << context << "\n" << run.err;
  EXPECT_NE(run.out.find(kCancelLine), std::string::npos) << context;
  EXPECT_EQ(run.out.back(), '\n') << context;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/memberships.csv")) << context;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/means.csv")) << context;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/ensemble.csv")) << context;
}

TEST(ZolvCancel, EveryEngineStopsAtTheRequestedPollAndWritesNoFiles) {
  const std::vector<std::vector<std::string>> commands = {
      {"kmeans", "--replications", "3"},
      {"hierarchical", "--linkage", "complete"},
      {"ensemble", "--kmeans-run", "2:distance", "--hierarchical-run", "3:single"},
  };
  for (const auto& command : commands) {
    CScratchDir dir;
    dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n6,1,9\n7,9,1\n");
    std::vector<std::string> args = command;
    // The data file goes straight after the subcommand, giving for example kmeans d.csv
    // --replications 3 --out out.
    args.insert(args.begin() + 1, "d.csv");
    args.insert(args.end(), {"--out", "out", "--cancel-at-poll", "2", "--quiet"});
    const CZolvRun run = RunZolv(dir, args);
    ExpectCancelled(dir, run, command[0]);
    // Nothing of the analysis after the cancel: no tabulation at the end.
    EXPECT_EQ(run.out.find("Cross-Tabulation"), std::string::npos) << command[0];
  }
}

TEST(ZolvCancel, CtrlCDuringALongRunCancelsAtTheNextPoll) {
  CScratchDir dir;
  std::mt19937 random(42);
  std::uniform_real_distribution<double> value(0.0, 100.0);
  std::string data = "case,a,b,c,d\n";
  for (int i = 1; i <= 20000; ++i) {
    data += std::to_string(i);
    for (int v = 0; v < 4; ++v) data.append(",").append(std::to_string(value(random)));
    data += "\n";
  }
  dir.Write("big.csv", data);
  // The range 2 to 40 gives 39 group counts of 50 replications each, work enough for the interrupt
  // to land before the run ends.
  const CZolvRun run = RunZolv(dir,
                               {"kmeans", "big.csv", "--min-groups", "2", "--max-groups", "40",
                                "--replications", "50", "--iterations", "1000", "--out", "out"},
                               /*interruptAfterOutput=*/true);
  ExpectCancelled(dir, run, "SIGINT");
}

TEST(ZolvCancel, ForcedProgressBarDrawsOnStandardErrorOnly) {
  CScratchDir dir;
  dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n");
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--progress", "--max-groups", "3"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("[------------------------------]   0%"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("] 100%"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\x1b[K");  // the bar is cleared at the end
}

}  // namespace
