// Exclusive locks between KARVEN processes that share a home folder.
#pragma once

#include <string>

#include "platform/frontend.h"

namespace karven {

// An exclusive flock on a lock file (created when missing) or on a folder, held
// until Release or destruction. Locks are per object: two objects on one path
// exclude each other also within one process.
class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  enum TTry { Acquired, Busy, Unavailable };
  // Takes the lock without waiting. Unavailable when the path cannot be opened (a
  // read-only home folder, a missing folder): there is then nothing to lock against.
  TTry TryAcquire(const std::string& path);
  void Release();
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

// Takes `lock` on `path`, waiting while another process holds it: the wait shows a
// progress window (disabling `owner`) and a notice with `waitText`, and looks again
// every tenth of a second. False only when the wait was cancelled; a path that
// cannot be locked at all counts as taken.
bool AcquireLockWaiting(TFileLock& lock, const std::string& path, const std::string& waitText,
                        TWindowHandle owner = nullptr);

inline constexpr const char* MsgWaitingForIndex =
    "waiting for another KARVEN process to release the index";
inline constexpr const char* MsgWaitingForTempFolder =
    "waiting for another KARVEN process to release the temporary folder";

}  // namespace karven
