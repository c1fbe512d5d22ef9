// Runs one of the project's programs from the test's own program folder and
// collects its output and exit status.
#pragma once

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
