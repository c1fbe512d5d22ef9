// The real structure files beside the project (../shared/data), for reader tests.
#pragma once

#include <string>
#include <vector>

namespace karven::test {

// The data folder with trailing '/', or "" when it is not there.
std::string SharedDataFolder();

// Every file of the CIF, SHELX and MOL folders below `data` (the shared data folder),
// in folder order.
std::vector<std::string> SharedStructureFiles(const std::string& data);

}  // namespace karven::test

// Skips the current test, saying why, when the shared data folder is absent.
#define KARVEN_REQUIRE_SHARED_DATA(folderVariable)                       \
  const std::string folderVariable = ::karven::test::SharedDataFolder(); \
  if (folderVariable.empty()) GTEST_SKIP() << "no shared data folder beside the project"
