// Path shortening for one-line texts such as the progress window's action.
#include "platform/minimize_name.h"

namespace karven {

std::string MinimizeName(const std::string& path, int maxWidth,
                         const std::function<int(const std::string&)>& width) {
  std::size_t lastSlash = path.rfind('/');
  if (lastSlash == std::string::npos || width(path) <= maxWidth) return path;
  const std::string name = path.substr(lastSlash + 1);
  // Root ("/" or "") and the folders between it and the name.
  const std::string root = path.front() == '/' ? "/" : "";
  std::string folders = path.substr(root.size(), lastSlash + 1 - root.size());  // "a/b/c/"
  std::string result = path;
  while (width(result) > maxWidth) {
    if (folders.empty()) break;  // nothing but the name: it is never cut
    if (folders == ".../") {
      if (root.empty() || result == ".../" + name) break;
      result = ".../" + name;  // the root goes last
      continue;
    }
    std::size_t slash = folders.find('/', folders.rfind("...", 0) == 0 ? 4 : 0);
    folders = ".../" + folders.substr(slash + 1);
    result = root + folders + name;
  }
  return result;
}

}  // namespace karven
