// zolv on a terminal: cancelling at a scripted poll (the hidden --cancel-at-poll)
// for every engine and with a real SIGINT, and the progress bar beside the report.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include <random>

#include "tests/cli/zolv_process.h"

namespace {

const char* const kCancelLine = "\n*Canceled by user";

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
    args.insert(args.begin() + 1, "d.csv");
    args.insert(args.end(), {"--out", "out", "--cancel-at-poll", "2", "--quiet"});
    const CZolvRun run = RunZolv(dir, args);
    ExpectCancelled(dir, run, command[0]);
    // Nothing of the analysis after the cancel: no tabulation at the end.
    EXPECT_EQ(run.out.find("Cross-Tabulation"), std::string::npos) << command[0];
  }
}

// strace delivering SIGINT to zolv when it enters the given system call for
// the first time.
std::vector<std::string> InterruptAt(const std::string& call) {
  return {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "inject=" + call + ":signal=SIGINT:when=1"};
}

TEST(ZolvCancel, CtrlCJustBeforeTheSwitchCancelsAndJustAfterItTheRunStands) {
  struct CLateCase {
    const char* call;  // SIGINT arrives as zolv enters it
    int status;
  };
  // The links of the new names are made before the switch; the switch is the
  // one rename of .zolv-current, the first renameat (renameat2 without flags).
  const std::vector<CLateCase> cases = {{"symlinkat", 130}, {"renameat", 0}};
  for (const CLateCase& c : cases) {
    CScratchDir dir;
    dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n");
    dir.Write("r.txt", "old report");
    const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "3", "--out", "out",
                                       "--report", "r.txt", "--quiet"},
                                 false, nullptr, {}, InterruptAt(c.call));
    EXPECT_EQ(run.status, c.status) << c.call << "\n" << run.err;
    EXPECT_EQ(std::filesystem::exists(dir / "out/memberships.csv"), c.status == 0) << c.call;
    EXPECT_EQ(ReadFileText(dir / "r.txt") == "old report", c.status != 0) << c.call;
    if (c.status != 0) {
      EXPECT_NE(run.err.find("zolv: cancelled while writing the result files"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.call;
    }
  }
}

TEST(ZolvOutput, ASecondRunIntoTheSameDirectoryIsRefusedWhileTheFirstCommits) {
  // The first run's switch (its first renameat) is held back 1 s (strace);
  // the second starts meanwhile with the same --out.
  CScratchDir dir;
  dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n");
  dir.Write("e.csv", "case,x,y\n1,0,0\n2,1,1\n");
  CZolvRun second;
  const CZolvRun first = RunZolv(
      dir, {"kmeans", "d.csv", "--max-groups", "3", "--out", "same", "--quiet"}, false,
      [&](pid_t) {
        // Once the first run's staging directory is there, it holds the lock.
        const auto staging = [&] {
          std::error_code missing;
          for (const auto& entry : std::filesystem::directory_iterator(dir / "same", missing))
            if (entry.path().filename().string().rfind(".zolv-", 0) == 0) return true;
          return false;
        };
        for (int i = 0; i < 1000 && !staging(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        second = RunZolv(dir, {"hierarchical", "e.csv", "--max-groups", "2", "--out", "same", "--quiet"});
      },
      {}, {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "inject=renameat:delay_exit=1000000"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_NE(second.err.find("--out same: another zolv run is writing into this directory"), std::string::npos)
      << second.err;
  // The first run's set, whole.
  for (const char* name : {"memberships.csv", "means.csv", "summary.csv", "model.json"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("same/") + name))) << name;
  EXPECT_EQ(ReadFileText(dir / "same/memberships.csv").substr(0, 13), "case,k2,k3\n1,");
}

TEST(ZolvOutput, AFailedOrCancelledRunLeavesAnExistingReportAsItWas) {
  const std::vector<std::vector<std::string>> failing = {
      {"kmeans", "d.csv", "--cancel-at-poll", "2"},
      {"ensemble", "d.csv", "--kmeans-run", "9:distance"},  // more groups than cases: no ensemble
  };
  for (const auto& command : failing) {
    CScratchDir dir;
    dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n");
    dir.Write("r.txt", std::string(20000, 'r'));
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--report", "r.txt", "--quiet"});
    const CZolvRun run = RunZolv(dir, args);
    EXPECT_NE(run.status, 0) << command[0];
    EXPECT_EQ(ReadFileText(dir / "r.txt"), std::string(20000, 'r')) << command[0];
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      EXPECT_EQ(entry.path().filename().string().find(".zolv-"), std::string::npos) << entry.path();
  }
  // A run that succeeds replaces it, keeping its mode.
  CScratchDir dir;
  dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n");
  dir.Write("r.txt", "old");
  chmod((dir / "r.txt").c_str(), 0640);
  const CZolvRun run = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "2", "--report", "r.txt", "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFileText(dir / "r.txt").find("Solution for 2 Groups"), std::string::npos);
  struct stat info {};
  stat((dir / "r.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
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
  const CZolvRun run = RunZolv(dir,
                               {"kmeans", "big.csv", "--min-groups", "2", "--max-groups", "40",
                                "--replications", "50", "--iterations", "1000", "--out", "out"},
                               /*interruptAfterOutput=*/true);
  ExpectCancelled(dir, run, "SIGINT");
}

// Whether process pid has a handler for SIGINT (its SigCgt mask in /proc).
bool CatchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

// Waits up to five seconds for condition.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ZolvCancel, CtrlCWhileTheDataLoadsIsACancelAndASecondOneEndsZolvAtOnce) {
  signal(SIGPIPE, SIG_IGN);
  for (const int interrupts : {1, 2}) {
    CScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "data.csv").c_str(), 0600), 0);
    const CZolvRun run = RunZolv(dir, {"kmeans", "data.csv", "--out", "out"}, false, [&](pid_t pid) {
      // Opening blocks until zolv opens the data, and zolv then waits for
      // bytes while the interrupts arrive; rows trickle in after them.
      const int fd = open((dir / "data.csv").c_str(), O_WRONLY);
      kill(pid, SIGINT);
      if (interrupts == 2) {
        // The handler gives way to the default action once it has run.
        ASSERT_TRUE(WaitFor([&] { return !CatchesInterrupt(pid); }));
        kill(pid, SIGINT);
      }
      const std::string header = "case,x\n";
      const bool alive = write(fd, header.data(), header.size()) > 0;
      // Until zolv closes its end (a cancel) or dies, or five seconds pass.
      for (int i = 1; alive && i <= 500; ++i) {
        const std::string row = std::to_string(i) + "," + std::to_string(i % 7) + "\n";
        if (write(fd, row.data(), row.size()) < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(fd);
    });
    if (interrupts == 1) {
      EXPECT_EQ(run.status, 130);
      EXPECT_FALSE(run.signalled);
      EXPECT_EQ(run.err, "zolv: cancelled while reading data.csv\n");
    } else {
      EXPECT_TRUE(run.signalled);
      EXPECT_EQ(run.status, 128 + SIGINT);
    }
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

TEST(ZolvTerminal, ForcedProgressBarDrawsOnStandardErrorOnly) {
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

namespace {

// Runs zolv with standard output and standard error on one pseudo-terminal
// and answers everything written there.
std::string RunOnTerminal(const CScratchDir& dir, const std::vector<std::string>& args) {
  int master = -1;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(ZOLV_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZOLV_PATH, argv.data());
    _exit(127);
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  return text;
}

}  // namespace

TEST(ZolvTerminal, OnOneTerminalTheBarNeverSplitsAReportLine) {
  CScratchDir dir;
  dir.Write("d.csv", "case,x,y\n1,1,2\n2,2,1\n3,8,9\n4,9,8\n5,5,5\n6,1,9\n7,9,1\n");
  const std::string screen = RunOnTerminal(dir, {"kmeans", "d.csv", "--max-groups", "4"});
  const CZolvRun piped = RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "4"});

  // Take the stream apart: "\r[...]\x1b[K" draws the bar, "\r\x1b[K" clears
  // it, and the terminal writes each line break as "\r\n".
  std::string report;
  int bars = 0;
  for (size_t i = 0; i < screen.size();) {
    if (screen.compare(i, 4, "\r\x1b[K") == 0) {
      i += 4;
    } else if (screen.compare(i, 2, "\r[") == 0) {
      const size_t end = screen.find("\x1b[K", i);
      ASSERT_NE(end, std::string::npos);
      EXPECT_TRUE(report.empty() || report.back() == '\n') << "bar drawn after: " << report;
      ++bars;
      i = end + 3;
    } else if (screen.compare(i, 2, "\r\n") == 0) {
      report += '\n';
      i += 2;
    } else {
      report += screen[i++];
    }
  }
  EXPECT_GT(bars, 0);
  const auto withoutClock = [](const std::string& text) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.find("Computation (") == std::string::npos && line.find("elapsed time") == std::string::npos)
        kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(withoutClock(report), withoutClock(piped.out));
}

TEST(ZolvOutput, AFullStandardOutputIsAFailureForEveryKindOfOutput) {
  CScratchDir dir;
  dir.Write("d.csv", "case,x\n1,1\n2,2\n3,8\n4,9\n");
  ASSERT_EQ(RunZolv(dir, {"kmeans", "d.csv", "--max-groups", "2", "--out", "out", "--quiet"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"assign", "out/model.json", "d.csv"},
      {"--help"},
      {"kmeans", "--help"},
      {"--version"},
      {"hierarchical", "d.csv", "--quiet"},
  };
  for (const auto& command : commands) {
    const CZolvRun run = RunZolvWritingTo(dir, command, "/dev/full");
    EXPECT_EQ(run.status, 2) << command[0] << "\n" << run.err;
    EXPECT_NE(run.err.find("zolv: standard output: cannot write"), std::string::npos) << command[0] << run.err;
  }
}

TEST(ZolvOutput, AReaderThatGoesAwayFailsTheRunAndLeavesNoStagingBehind) {
  CScratchDir dir;
  dir.Write("d.csv", "case,x\n1,1\n2,2\n3,8\n4,9\n");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test runner ignores
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    dup2(ends[1], STDOUT_FILENO);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    close(err);
    execl(ZOLV_PATH, ZOLV_PATH, "kmeans", "d.csv", "--max-groups", "2", "--out", "out", nullptr);
    _exit(127);
  }
  // Nobody reads standard output, as after `zolv ... | head -1` has ended.
  close(ends[0]);
  close(ends[1]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_NE(ReadFileText(dir / ".stderr").find("zolv: standard output: cannot write"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}
