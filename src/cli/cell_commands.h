// The cell commands of karven-cli: reduce, cell and read-cell.
#pragma once

#include <string>
#include <vector>

namespace karven {

int ReduceCommand(const std::vector<std::string>& words);
int CellCommand(const std::vector<std::string>& words);
int ReadCellCommand(const std::vector<std::string>& words);

}  // namespace karven
