// Runs one of the project's programs from the test's own program folder and
// collects its output and exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace karven::test {

struct TProcessResult {
  int ExitCode = -1;  // the exit status, or -1 when it did not exit normally
  std::string Out, Err;
};

// Runs `program` (a name in the program folder) with `args`, in the current
// environment, stdin from /dev/null.
TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace karven::test

namespace karven::test {

// A program of the build running in the background, stopped (SIGTERM, then SIGKILL)
// when the object goes.
class TRunningProgram {
 public:
  // With `errFile`, the program's stderr goes to that file.
  TRunningProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& errFile = "");
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  // True while the process has not ended.
  bool Running();
  void Signal(int signal);
  // Waits up to `timeoutMs` for the end: the exit status, or -1.
  int Wait(int timeoutMs);

 private:
  int FPid = -1;
  int FExitCode = -1;
};

// Polls `done` every 50 ms until it holds or `timeoutMs` has passed; returns its last value.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

}  // namespace karven::test
