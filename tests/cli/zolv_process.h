#pragma once
// Runs the zolv executable as a child process for the tests, in a scratch
// directory of its own, and collects its output and exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct CZolvRun {
  int status = -1;  // exit status, or 128 + signal number
  bool signalled = false;  // ended by a signal rather than by exiting
  std::string out;
  std::string err;
};

// A scratch directory, removed with its contents at the end of the test.
class CScratchDir {
 public:
  CScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolv_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~CScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Writes a file below the directory, bytes as given.
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace zolv_process_detail {

inline std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

inline int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace zolv_process_detail

// Runs zolv with args in dir (standard error goes to a file there). When
// interruptAfterOutput is set, SIGINT is sent as soon as the first bytes of
// standard output have arrived. whileRunning, when given, is called with the
// child's process id once it has started, before its output is collected.
// limits are applied to the child (setrlimit) before zolv starts. wrapper,
// when given, is the program (and its arguments) that runs zolv, such as
// strace with a fault to inject.
inline CZolvRun RunZolv(const CScratchDir& dir, const std::vector<std::string>& args,
                        bool interruptAfterOutput = false,
                        const std::function<void(pid_t)>& whileRunning = nullptr,
                        const std::vector<std::pair<int, rlim_t>>& limits = {},
                        const std::vector<std::string>& wrapper = {}) {
  using namespace zolv_process_detail;
  const std::string errFile = dir / ".stderr";
  int outPipe[2];
  if (pipe(outPipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The child must see SIGINT even when the test runner blocks it.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
    for (const auto& [resource, value] : limits) {
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) _exit(127);
    }
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    dup2(outPipe[1], STDOUT_FILENO);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errFd, STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errFd);
    std::vector<char*> argv;
    for (const std::string& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(ZOLV_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  if (whileRunning) whileRunning(pid);
  CZolvRun run;
  if (interruptAfterOutput) {
    char buffer[4096];
    const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
    if (n > 0) run.out.append(buffer, static_cast<size_t>(n));
    kill(pid, SIGINT);
  }
  run.out += Drain(outPipe[0]);
  close(outPipe[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  run.status = DecodeStatus(raw);
  run.signalled = WIFSIGNALED(raw);
  run.err = ReadFileText(errFile);
  std::filesystem::remove(errFile);
  return run;
}

// Runs zolv with args in dir, its standard output going to the file output
// (such as /dev/full); answers the exit status and standard error.
inline CZolvRun RunZolvWritingTo(const CScratchDir& dir, const std::vector<std::string>& args,
                                 const std::string& output) {
  const std::string errFile = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    const int outFd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0) _exit(127);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    close(outFd);
    close(errFd);
    std::vector<char*> argv{const_cast<char*>(ZOLV_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZOLV_PATH, argv.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  CZolvRun run;
  run.status = zolv_process_detail::DecodeStatus(raw);
  run.signalled = WIFSIGNALED(raw);
  run.err = ReadFileText(errFile);
  std::filesystem::remove(errFile);
  return run;
}
