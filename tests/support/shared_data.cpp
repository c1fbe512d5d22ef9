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

std::vector<std::string> SharedStructureFiles(const std::string& data) {
  std::vector<std::string> files;
  for (const char* folder : {"structures/cif", "structures/shelx", "structures/mol"})
    for (const auto& entry : std::filesystem::directory_iterator(data + folder))
      files.push_back(entry.path().string());
  return files;
}

}  // namespace karven::test
