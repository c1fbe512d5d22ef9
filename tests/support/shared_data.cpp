// The shared data folder as the build configured it.
#include "support/shared_data.h"

#include <filesystem>

namespace karven::test {

std::string SharedDataFolder() {
  const std::filesystem::path folder = KARVEN_SHARED_DATA;
  std::error_code error;
  if (!std::filesystem::is_directory(folder / "structures", error)) return "";
  return folder.string() + "/";
}

}  // namespace karven::test
