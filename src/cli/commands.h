// The commands of karven-cli over the core.
#pragma once

#include <string>
#include <vector>

namespace karven {

// Exit statuses of every command.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Runs the command line (without the program name) and returns the exit status.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace karven
