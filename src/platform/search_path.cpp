// Extending the process's PATH with the XP viewer's folder.
#include "platform/search_path.h"

#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"

namespace karven {

// A value that is no existing folder is cut at its last slash without checking the result:
// "/opt/xp/xp" gives "/opt/xp".
std::string XpFolderFromSxtl(const std::string& sxtl) {
  if (DirectoryExists(sxtl)) return sxtl;
  std::size_t slash = sxtl.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For "/xp" the slash is at 0, and cutting there would give "" instead of the root.
  return slash == 0 ? std::string("/") : sxtl.substr(0, slash);
}

std::optional<std::string> PathWithFolder(const std::string& path, const std::string& folder) {
  const std::string entry = ExcludeTrailingSlash(folder);
  std::vector<std::string> entries;
  std::size_t start = 0;
  // A missing colon counts as one at the end, so the last entry is kept and start then passes
  // size().
  while (start <= path.size()) {
    std::size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    if (colon > start) entries.push_back(path.substr(start, colon - start));
    start = colon + 1;
  }
  // A match leaves PATH as it is, empty entries included; "/opt/xp/" does not match "/opt/xp".
  for (const std::string& existing : entries)
    if (existing == entry) return std::nullopt;
  entries.push_back(entry);
  std::string result;
  for (const std::string& e : entries) result += (result.empty() ? "" : ":") + e;
  return result;
}

void AddXpFolderToPath(const std::string& folder) {
  if (folder.empty()) return;  // an empty entry would mean the current directory
  // Programs spawned later inherit the new value through environ.
  if (auto path = PathWithFolder(GetEnv("PATH"), folder)) ::setenv("PATH", path->c_str(), 1);
}

}  // namespace karven
