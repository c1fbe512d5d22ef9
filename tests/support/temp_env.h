// A temporary folder for one test, with KARVEN_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME
// and XDG_DATA_HOME pointed into it, so no test touches the real ones.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace karven::test {

class TTempEnvironment {
 public:
  TTempEnvironment();
  ~TTempEnvironment();
  TTempEnvironment(const TTempEnvironment&) = delete;
  TTempEnvironment& operator=(const TTempEnvironment&) = delete;

  // The test's own folder, with trailing '/'.
  const std::string& Root() const { return FRoot; }
  // Root() + "home/", the KARVEN_HOME of the test.
  std::string Home() const { return FRoot + "home/"; }

  // Sets (or with nullptr unsets) a variable until the end of the test.
  void Set(const char* name, const char* value);

 private:
  std::string FRoot;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> FSaved;
};

// The bytes of a cifs.ini with this header, version 1 and these lists.
std::string SettingsFileBytes(const std::string& header, const std::vector<std::string>& indexFiles,
                              const std::vector<std::string>& searchFolders);

// Writes `bytes` to `path`, creating folders on the way.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The same, or "" while the file is not there (a file another process is about to write).
std::string ReadFileIfThere(const std::string& path);

}  // namespace karven::test

namespace karven::test {

// For death-test children only: when running as root, hands the tree under `root`
// to the unprivileged user "nobody" and becomes that user, so that permission bits
// (a read-only folder) take effect as they do for a real user.
void BecomeUnprivileged(const std::string& root);

}  // namespace karven::test
