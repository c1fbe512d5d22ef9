// TZipShell: the wrapper round the external unzip tool.
#pragma once

#include <string>
#include <vector>

namespace karven {

inline constexpr const char* UnzipToolName = "pkunzip";

class TZipShell {
 public:
  std::string Tool = UnzipToolName;
  std::string Archive;               // full path of the archive last listed
  std::string WorkingFolder;         // the temporary folder, ending in '/'
  std::string ListFile;              // WorkingFolder + "list.txt"
  std::vector<std::string> Members;  // member names of the archive last listed, '/' separated
};

}  // namespace karven
