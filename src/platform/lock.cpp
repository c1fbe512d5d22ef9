// flock-based locks between KARVEN processes, and waiting for one.
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace karven {

namespace {
constexpr auto LockPollInterval = std::chrono::milliseconds(100);

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a lock file in `folder` should have: read and write for every class
// of users that may write the folder, and so may save the files the lock guards. The
// umask does not narrow it: a lock file holds nothing, and one that another writer of
// the folder cannot open leaves that writer without a lock.
mode_t LockFileMode(const struct stat& folder) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if ((folder.st_mode & S_IWGRP) != 0) mode |= S_IRGRP | S_IWGRP;
  if ((folder.st_mode & S_IWOTH) != 0) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// Gives a lock file of this user the permissions and the group of its folder, also one
// made by an older version with the owner's permissions alone. Failures change nothing
// for this process, which holds the file open already.
void ShareLikeFolder(int fd, const std::string& path) {
  struct stat folder {
  }, file{};
  if (::stat(FolderOf(path).c_str(), &folder) != 0 || ::fstat(fd, &file) != 0) return;
  if (file.st_uid != ::geteuid()) return;
  if ((folder.st_mode & S_IWGRP) != 0 && file.st_gid != folder.st_gid)
    (void)::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
  const mode_t mode = LockFileMode(folder);
  if ((file.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
}

// Opens the lock file at `path`, making it when missing; -1 when it cannot be opened.
// A lock file is never followed through a symlink and is always a plain file: it is
// created beside the files it guards and holds nothing.
int OpenLockFile(const std::string& path) {
  constexpr int Flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | Flags);
    // flock needs no write access: a lock file this user may only read locks as well.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY))
      fd = ::open(path.c_str(), O_RDONLY | Flags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | Flags, S_IRUSR | S_IWUSR);
      if (fd < 0 && errno == EEXIST) continue;  // made by another process meanwhile
    }
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return -1;
    }
    ShareLikeFolder(fd, path);
    return fd;
  }
  return -1;
}
}  // namespace

TFileLock::TTry TFileLock::TryAcquire(const std::string& path) {
  if (FFd >= 0) return Acquired;
  struct stat info {};
  const bool folder = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  int fd = folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : OpenLockFile(path);
  if (fd < 0) {
    // A process that cannot write the lock's folder cannot save there either, and a
    // missing folder holds nothing to guard. Any other lock that cannot be opened is
    // one that a writer of the folder could not take.
    return ::access(FolderOf(path).c_str(), W_OK) == 0 ? Refused : Unavailable;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd);
    return code == EWOULDBLOCK ? Busy : Refused;
  }
  FFd = fd;
  return Acquired;
}

void TFileLock::Release() {
  if (FFd < 0) return;
  ::close(FFd);  // closing the only descriptor lets the lock go
  FFd = -1;
}

bool AcquireLockWaiting(TFileLock& lock, const std::string& path, const std::string& waitText,
                        TWindowHandle owner) {
  TFileLock::TTry result = lock.TryAcquire(path);
  if (result == TFileLock::Refused) {
    ShowError(std::string(MsgLockRefused) + "\n" + path);
    return false;
  }
  if (result != TFileLock::Busy) return true;

  FrontEnd().Notice(waitText);
  bool cancelled = false;
  std::unique_ptr<TProgress> progress = OpenProgress(&cancelled, owner, waitText);
  progress->SetAction(path);
  progress->SetMax(0);
  progress->SetPosition(0);
  while (result == TFileLock::Busy) {
    FrontEnd().ProcessMessages();
    if (cancelled) return false;
    std::this_thread::sleep_for(LockPollInterval);
    result = lock.TryAcquire(path);
  }
  if (result == TFileLock::Refused) {
    ShowError(std::string(MsgLockRefused) + "\n" + path);
    return false;
  }
  return true;
}

}  // namespace karven
