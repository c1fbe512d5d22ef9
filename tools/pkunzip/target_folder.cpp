// Writing files below the target folder.
#include "target_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace karven::pkunzip {

namespace {

// Tries of a fresh temporary name before giving up; a clash needs another process writing
// the same random name in the same folder, so a second try practically always succeeds.
constexpr int TemporaryNameTries = 100;

[[noreturn]] void Fail(const std::string& what) {
  throw TFolderFailure(what + ": " + std::strerror(errno));
}

std::vector<std::string> Segments(const std::string& name) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    segments.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Opens the folder `segment` of `parent`, creating it when missing; a symlink or a file
// in its place is an error, never followed or replaced.
int OpenSubfolder(int parent, const std::string& segment, const std::string& path) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, segment.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    // Another process may make it in between: EEXIST is as good as success.
    if (::mkdirat(parent, segment.c_str(), 0777) != 0 && errno != EEXIST) Fail(path);
    fd = ::openat(parent, segment.c_str(), flags);
  }
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
    throw TFolderFailure(path + ": not a folder (a symbolic link is not followed)");
  if (fd < 0) Fail(path);
  return fd;
}

std::string RandomName() {
  // One for each thread that extracts.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char name[32];
  std::snprintf(name, sizeof name, "%s%012llx", TemporaryNamePrefix,
                static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
  return name;
}

}  // namespace

TReplacement::TReplacement(int folder, std::string name) : FFolder(folder), FName(std::move(name)) {
  for (int i = 0; i < TemporaryNameTries && FFile < 0; ++i) {
    FTemporaryName = RandomName();
    FFile = ::openat(FFolder, FTemporaryName.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FFile < 0 && errno != EEXIST) break;
  }
  if (FFile < 0) {
    const std::string problem = FName + ": " + std::strerror(errno);
    ::close(FFolder);
    throw TFolderFailure(problem);
  }
  // Held while the file is written, so that KARVEN never takes it for what a killed run
  // left (it removes only such files that it can lock).
  ::flock(FFile, LOCK_EX | LOCK_NB);
}

TReplacement::~TReplacement() {
  if (FFile >= 0) ::close(FFile);
  if (!FCommitted) ::unlinkat(FFolder, FTemporaryName.c_str(), 0);
  ::close(FFolder);
}

void TReplacement::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(FFile, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(FName);
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void TReplacement::Commit(std::optional<std::time_t> time) {
  if (time) {
    const timespec times[2] = {{0, UTIME_OMIT}, {*time, 0}};
    if (::futimens(FFile, times) != 0) Fail(FName);
  }
  const int file = FFile;
  FFile = -1;
  if (::close(file) != 0) Fail(FName);
  if (::renameat(FFolder, FTemporaryName.c_str(), FFolder, FName.c_str()) != 0) Fail(FName);
  FCommitted = true;
}

TTargetFolder::TTargetFolder(const std::string& path) {
  FRoot = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FRoot < 0 && errno == ENOENT) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) Fail(path);
    FRoot = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (FRoot < 0) Fail(path);
}

TTargetFolder::~TTargetFolder() { ::close(FRoot); }

std::unique_ptr<TReplacement> TTargetFolder::Begin(const std::string& name) const {
  std::vector<std::string> segments = Segments(name);
  const std::string fileName = segments.back();
  segments.pop_back();
  if (fileName.empty() || fileName == "." || fileName == "..")
    throw TFolderFailure(name + ": not a file name");
  int folder = ::dup(FRoot);
  if (folder < 0) Fail(name);
  std::string path;
  for (const std::string& segment : segments) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      ::close(folder);
      throw TFolderFailure(name + ": not a name below the folder");
    }
    path += segment + "/";
    int subfolder = -1;
    try {
      subfolder = OpenSubfolder(folder, segment, path);
    } catch (...) {
      ::close(folder);
      throw;
    }
    ::close(folder);
    folder = subfolder;
  }
  return std::make_unique<TReplacement>(folder, fileName);
}

}  // namespace karven::pkunzip
