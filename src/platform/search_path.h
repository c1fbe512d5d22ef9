// The XP viewer's folder: where "SXTL" points, and adding it to the program search path.
#pragma once

#include <optional>
#include <string>

namespace karven {

// The folder that the value of "SXTL" names: the value itself when it is an existing
// folder, otherwise everything before its last '/' ("" when it has none).
std::string XpFolderFromSxtl(const std::string& sxtl);

// The PATH value with `folder` appended, or nothing when PATH already holds it.
// PATH is split at ':', empty entries (which would mean the current directory) are
// dropped, entries are compared exactly, and the folder goes in without trailing '/'.
std::optional<std::string> PathWithFolder(const std::string& path, const std::string& folder);

// Applies PathWithFolder to the process's own PATH.
void AddXpFolderToPath(const std::string& folder);

}  // namespace karven
