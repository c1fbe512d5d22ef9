// Temporary folders and environment for tests.
#include "support/temp_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "storage/stream.h"

namespace karven::test {

namespace fs = std::filesystem;

TTempEnvironment::TTempEnvironment() {
  std::string pattern = (fs::temp_directory_path() / "karven-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FRoot = pattern + "/";
  fs::create_directories(Home());
  Set("KARVEN_HOME", Home().c_str());
  Set("XDG_CACHE_HOME", (FRoot + "cache").c_str());
  Set("XDG_CONFIG_HOME", (FRoot + "config").c_str());
  Set("XDG_DATA_HOME", (FRoot + "data").c_str());
}

TTempEnvironment::~TTempEnvironment() {
  for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
    if (it->second.first)
      ::setenv(it->first.c_str(), it->second.second.c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
  std::error_code error;
  // Tests may leave folders without write permission behind.
  for (auto& entry : fs::recursive_directory_iterator(FRoot, error))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(FRoot, error);
}

void TTempEnvironment::Set(const char* name, const char* value) {
  const char* old = std::getenv(name);
  FSaved.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

std::string SettingsFileBytes(const std::string& header, const std::vector<std::string>& indexFiles,
                              const std::vector<std::string>& searchFolders) {
  TIniStream stream;
  stream.WriteString(header);
  stream.WriteShort(1);
  stream.WriteStrings(indexFiles);
  stream.WriteStrings(searchFolders);
  return std::string(stream.Bytes());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

std::string Contents(std::ifstream& in) {
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Contents(in);
}

std::string ReadFileIfThere(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? Contents(in) : std::string();
}

}  // namespace karven::test

#include <unistd.h>

namespace karven::test {

void BecomeUnprivileged(const std::string& root) {
  if (::geteuid() != 0) return;
  constexpr uid_t Nobody = 65534;
  std::error_code error;
  ::lchown(root.c_str(), Nobody, Nobody);
  for (auto& entry : fs::recursive_directory_iterator(root, error))
    ::lchown(entry.path().c_str(), Nobody, Nobody);
  if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) std::_Exit(99);
}

}  // namespace karven::test
