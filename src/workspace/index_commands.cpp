// The commands that change the cell index file, with its lock and the save guard.
#include "workspace/index_commands.h"

#include <filesystem>

#include "indexing/update.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/frontend.h"
#include "workspace/workspace.h"

namespace karven {

bool TCellIndexSession::Open(TWindowHandle owner) {
  FOpen = false;
  if (!AcquireLockWaiting(FLock, FWorkspace.IndexPath + IndexLockSuffix, MsgWaitingForIndex, owner))
    return false;
  FWorkspace.CellIndex.Clear();
  FLoaded = FWorkspace.CellIndex.Load(FWorkspace.IndexPath, false);
  FOpen = true;
  return true;
}

bool TCellIndexSession::Save() {
  if (!FOpen) return false;
  // Saving over a file that is there but could not be read would lose every record
  // in it for what little this session read.
  if (FLoaded == TIndexLoad::Unreadable) {
    ShowError(MsgIndexNotSaved + FWorkspace.IndexPath);
    return false;
  }
  // A file read only as far as its damage is kept beside the new one: the records
  // after the damage may still be got out of it.
  if (FLoaded == TIndexLoad::Damaged) {
    if (!KeepDamagedFileLogged(FWorkspace.IndexPath)) return false;
    FLoaded = TIndexLoad::Read;
  }
  FWorkspace.CellIndex.Save(FWorkspace.IndexPath);
  return true;
}

std::string LastUpdateText(double lastUpdate) {
  return lastUpdate == 0 ? NeverUpdatedText : FormatDateTime(lastUpdate);
}

bool RunUpdate(TWorkspace& workspace, TUpdateSource source, const std::string& folder,
               std::int64_t sizeLimit, TWindowHandle owner) {
  TCifIndex& index = workspace.CellIndex;
  switch (source) {
    case TUpdateSource::AllDrives:
      return UpdateIndex(index, true, "", owner, sizeLimit, workspace.ReadOptions);
    case TUpdateSource::FromFolder:
      // Nothing to walk is said, and the date of the last update stays as it was.
      if (!DirectoryExists(folder)) {
        ShowError(std::string(MsgFolderNotFound) + "\n" + folder);
        return true;
      }
      if (std::error_code error; std::filesystem::directory_iterator(folder, error) ==
                                 std::filesystem::directory_iterator()) {
        ShowError(std::string(error ? MsgFolderUnreadable : MsgFolderEmpty) + "\n" + folder);
        return true;
      }
      return UpdateIndex(index, false, folder, owner, sizeLimit, workspace.ReadOptions);
    case TUpdateSource::UsingList: {
      bool completed = true;
      int runs = 0;
      TUpdateCounts total;
      // A cancelled run does not stop the folders after it.
      for (const std::string& searchFolder : workspace.SearchFolders) {
        if (!DirectoryExists(searchFolder)) continue;
        TUpdateCounts counts;
        if (!UpdateIndex(index, false, searchFolder, owner, sizeLimit, workspace.ReadOptions,
                         &counts))
          completed = false;
        total += counts;
        ++runs;
      }
      // Each run empties the log first, so the last line sums up every folder.
      if (runs > 1)
        FrontEnd().AddToMemo(MsgListedFoldersSummary + std::to_string(runs) + ": " +
                             UpdateSummary(total, !completed));
      return completed;
    }
  }
  return true;
}

bool CommandLineUpdate(TWorkspace& workspace, TWindowHandle owner) {
  TCellIndexSession session(workspace);
  bool completed = false;  // also when no folder is there to update
  if (session.Open(owner)) {
    const std::int64_t limit = SizeLimitFromMegabytes(DefaultLimitMegabytes);
    for (const std::string& folder : workspace.SearchFolders)
      if (DirectoryExists(folder))
        completed =
            UpdateIndex(workspace.CellIndex, false, folder, owner, limit, workspace.ReadOptions);
    if (!session.Save()) completed = false;
  }
  FrontEnd().MessageBox(completed ? MsgCmdUpdateComplete : MsgCmdUpdateNotComplete,
                        CaptionCmdUpdate, TMsgIcon::Information, TMsgButtons::Ok);
  return completed;
}

}  // namespace karven
