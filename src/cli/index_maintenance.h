// The karven-cli commands that change the home folder's index.dat: update, clean, clear.
#pragma once

#include <string>
#include <vector>

namespace karven {

class TWorkspace;

int UpdateCommand(const std::vector<std::string>& words);
int CleanCommand(const std::vector<std::string>& words);
int ClearCommand(const std::vector<std::string>& words);

// The "count: " and "updated: " lines of info for the home folder's index.dat.
void PrintIndexSummary(const TWorkspace& workspace);

}  // namespace karven
