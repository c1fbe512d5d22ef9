// Starting a program of the build and collecting what it printed.
#include "support/run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/folders.h"
#include "support/temp_env.h"

extern char** environ;

namespace karven::test {

namespace {

// The argument vector of a program: its path, then the arguments.
struct TArgv {
  TArgv(const std::string& path, const std::vector<std::string>& args) : Words{path} {
    Words.insert(Words.end(), args.begin(), args.end());
    for (std::string& word : Words) Pointers.push_back(word.data());
    Pointers.push_back(nullptr);
  }
  char** data() { return Pointers.data(); }

  std::vector<std::string> Words;
  std::vector<char*> Pointers;
};

}  // namespace

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  char outName[] = "/tmp/karven-out-XXXXXX";
  char errName[] = "/tmp/karven-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

  const std::string path = ProgramFolder() + program;
  TArgv argv(path, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  ::close(errFd);

  TProcessResult result;
  if (spawned == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  }
  result.Out = ReadFile(outName);
  result.Err = ReadFile(errName);
  ::unlink(outName);
  ::unlink(errName);
  if (spawned != 0) throw std::runtime_error("cannot start " + path);
  return result;
}

TRunningProgram::TRunningProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& errFile) {
  const std::string path = ProgramFolder() + program;
  TArgv argv(path, args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!errFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + path);
  FPid = pid;
}

TRunningProgram::~TRunningProgram() {
  if (!Running()) return;
  ::kill(FPid, SIGTERM);
  if (!WaitFor([this] { return !Running(); }, 5000)) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
}

bool TRunningProgram::Running() {
  if (FPid < 0) return false;
  int status = 0;
  if (::waitpid(FPid, &status, WNOHANG) == 0) return true;
  FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  FPid = -1;
  return false;
}

void TRunningProgram::Signal(int signal) {
  if (FPid >= 0) ::kill(FPid, signal);
}

int TRunningProgram::Wait(int timeoutMs) {
  WaitFor([this] { return !Running(); }, timeoutMs);
  return FPid < 0 ? FExitCode : -1;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace karven::test
