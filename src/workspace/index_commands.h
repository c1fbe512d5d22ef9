// The commands that change the cell index file: the Tools dialog's buttons, the
// command-line update and their karven-cli twins. Each locks the index file from the
// load it starts from to its save, and never saves over a file it could not read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frontend.h"
#include "platform/lock.h"
#include "storage/ciffile.h"

namespace karven {

class TWorkspace;

inline constexpr const char* IndexLockSuffix = ".lock";
inline constexpr const char* MsgIndexNotSaved =
    "The index file could not be read, so it is left as it is and not saved: ";
inline constexpr const char* CaptionCmdUpdate = "CIFS";
inline constexpr const char* MsgCmdUpdateComplete =
    "CMD update is complete and the index is saved.";
inline constexpr const char* MsgCmdUpdateNotComplete = "CMD update is not complete.";

// The workspace's cell index opened for a change.
class TCellIndexSession {
 public:
  explicit TCellIndexSession(TWorkspace& workspace) : FWorkspace(workspace) {}

  // Locks the index file (waiting while another process holds it), empties the cell
  // index and loads the index path alone. False when the wait was cancelled: then
  // nothing was loaded and nothing may be saved.
  bool Open(TWindowHandle owner = nullptr);
  // Saves the cell index to the index path, unless the file was there but could not
  // be read at Open: that is said in a box and the file is left alone. A file whose
  // reading met damage is first kept aside (KeepDamagedFile, logged). False when
  // nothing was saved.
  bool Save();
  // Lets the lock go; the index stays in memory.
  void Close() { FLock.Release(); }

  TIndexLoad Loaded() const { return FLoaded; }

 private:
  TWorkspace& FWorkspace;
  TFileLock FLock;
  bool FOpen = false;
  TIndexLoad FLoaded = TIndexLoad::Missing;
};

// Said by an update from one folder that has nothing to walk, with the folder's path.
inline constexpr const char* MsgFolderEmpty = "The folder is empty.";
inline constexpr const char* MsgFolderUnreadable = "The folder cannot be read.";

// The date of an index's last update as "dd.mm.yyyy hh:nn:ss", "never" for an index
// never updated (LastUpdate 0).
inline constexpr const char* NeverUpdatedText = "never";
std::string LastUpdateText(double lastUpdate);

// Where an update walks.
enum class TUpdateSource {
  AllDrives,   // every mounted disk
  FromFolder,  // one folder; nothing but a message when it is missing or empty
  UsingList    // each search folder that exists, in order
};

// The head of the line that sums up the runs of a "Using the List" update.
inline constexpr const char* MsgListedFoldersSummary = "All listed folders, ";

// One press of the Tools dialog's Update on the workspace's cell index (not saved).
// False when a run was cancelled. With more than one listed folder walked, the log
// ends with "All listed folders, N: " and the summary of them all.
bool RunUpdate(TWorkspace& workspace, TUpdateSource source, const std::string& folder,
               std::int64_t sizeLimit, TWindowHandle owner);

// The update of the "/update" command line: loads the index file, updates it from
// each search folder that exists with the 50 MB limit, saves it and says in a box
// whether the last run completed. Returns that.
bool CommandLineUpdate(TWorkspace& workspace, TWindowHandle owner);

}  // namespace karven
