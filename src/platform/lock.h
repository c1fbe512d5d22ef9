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

  enum TTry { Acquired, Busy, Unavailable, Refused };
  // Takes the lock without waiting. A missing lock file is made with the permissions
  // and group of its folder, so that every user who may write there can lock it.
  // Unavailable when the lock cannot be opened and its folder cannot be written by
  // this process (a read-only home folder) or is missing: this process can then
  // change nothing there. Refused when the folder can be written but the lock cannot
  // be opened or taken (a lock file of another user that this one may not open).
  TTry TryAcquire(const std::string& path);
  void Release();
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

// Takes `lock` on `path`, waiting while another process holds it: the wait shows a
// progress window (disabling `owner`) and a notice with `waitText`, and looks again
// every tenth of a second. False when the wait was cancelled, and when the lock is
// refused: an error then names the lock file. A lock that is unavailable counts as
// taken.
bool AcquireLockWaiting(TFileLock& lock, const std::string& path, const std::string& waitText,
                        TWindowHandle owner = nullptr);

inline constexpr const char* MsgWaitingForIndex =
    "waiting for another KARVEN process to release the index";
inline constexpr const char* MsgLockRefused =
    "The lock file cannot be opened, so nothing was changed:";
inline constexpr const char* MsgWaitingForTempFolder =
    "waiting for another KARVEN process to release the temporary folder";

}  // namespace karven
