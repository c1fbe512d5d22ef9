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
}

TFileLock::TTry TFileLock::TryAcquire(const std::string& path) {
  if (FFd >= 0) return Acquired;
  struct stat info {};
  const bool folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  // A lock file is never followed through a symlink: it is created beside the
  // files it guards and holds nothing.
  int fd = folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Unavailable;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd);
    return code == EWOULDBLOCK ? Busy : Unavailable;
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
  return true;
}

}  // namespace karven
