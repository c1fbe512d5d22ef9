// The connectivity side's commands over the workspace.
#include "workspace/structure_search.h"

#include <unordered_map>

#include "connectivity/con_failures.h"
#include "indexing/update.h"
#include "molecule/mol_reader.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/lock.h"
#include "platform/text.h"
#include "storage/ciffile.h"
#include "storage/name_map.h"
#include "workspace/index_commands.h"
#include "workspace/workspace.h"

namespace karven {

namespace {

// The lock of cindex.dat, held from the load an update starts from to its save.
bool LockConIndex(TFileLock& lock, const TWorkspace& workspace, TWindowHandle window) {
  return AcquireLockWaiting(lock, workspace.ConIndexPath + IndexLockSuffix, MsgWaitingForIndex,
                            window);
}

// Loads cindex.dat into `index`. False when the file met damage, a neighbour outside
// its net included: the index then holds the records read whole.
bool LoadConIndexFile(TConIndex& index, const std::string& path, TConParts parts = TConParts::All,
                      std::string_view titlesHolding = {}) {
  try {
    return index.Load(path, parts, titlesHolding);
  } catch (const EListIndexError&) {
    return false;
  }
}

// Updates `index` from the workspace's cell index files, passing over the files that
// failed before and have not changed, and saves cindex.dat when a record was added or
// changed, when there is none yet, or when the one there is damaged (`replace`; it has
// been kept aside). Returns whether the update was completed.
bool UpdateAndSave(TWorkspace& workspace, TConIndex& index, TMolecule& scratch,
                   TWindowHandle window, bool listLeftOut, bool replace,
                   TUpdateCounts* counts = nullptr) {
  const std::string failuresPath = CacheFolderPath() + ConFailuresFileName;
  TConFailures failures;
  failures.Load(failuresPath, workspace.ConIndexPath);
  bool changed = false;
  const bool completed =
      index.Update(workspace.IndexFiles, scratch, workspace.ZipShell, window,
                   workspace.ReadOptions.ThoroughCif, &failures, listLeftOut, &changed, counts);
  if (changed || replace || !FileExists(workspace.ConIndexPath)) index.Save(workspace.ConIndexPath);
  failures.Save(failuresPath, workspace.ConIndexPath);
  return completed;
}

}  // namespace

TNet SearchStructureText(TConIndex& index, TMolecule& query, std::vector<std::string>& molText,
                         TStructureMatch match, TConHits& hits, TWindowHandle window) {
  ReadMolLines(query, molText);
  TNet net;
  net.Build(query);
  if (match == TStructureMatch::Exact)
    index.SearchStructureExact(net, false, hits, window);
  else
    index.SearchStructure(nullptr, net, false, hits, window);
  return net;
}

void SearchTitleText(TConIndex& index, const std::string& text, TConHits& hits,
                     TWindowHandle window) {
  index.SearchTitle(UpperCase(text), hits, false, window);
}

bool OpenConIndex(TWorkspace& workspace, TConIndex& index, TMolecule& scratch, TWindowHandle window,
                  TConParts parts, std::string_view titlesHolding) {
  // Reading takes no lock: a save replaces the file whole.
  const std::string& path = workspace.ConIndexPath;
  if (FileExists(path) && LoadConIndexFile(index, path, parts, titlesHolding)) return true;
  // From here on the index may be built on and saved, so it is read with its nets.
  TFileLock lock;
  if (!LockConIndex(lock, workspace, window)) return false;
  // Records read without their nets cannot be built on.
  if (!index.NetsKept()) index.Clear();
  // Another process may have built or repaired it while this one waited.
  if (FileExists(path)) {
    if (LoadConIndexFile(index, path)) return true;
    // A damaged file is kept aside and what it lacks is built again, so that the
    // damage does not end every search.
    FrontEnd().AddToMemo(MsgConIndexRebuilt + path);
    if (!KeepDamagedFileLogged(path)) return true;  // searched as far as it was read
    // A search that found the file did not make the temporary folder the build needs.
    workspace.SetUpTempFolder();
  }
  UpdateAndSave(workspace, index, scratch, window, false, FileExists(path));
  return true;
}

bool UpdateConIndex(TWorkspace& workspace, TConIndex& index, TMolecule& scratch,
                    TWindowHandle window, bool listLeftOut) {
  TFileLock lock;
  if (!LockConIndex(lock, workspace, window)) return false;
  // The update starts from what is saved, not from what is in memory. A file that is
  // there but cannot be read raises here, so nothing is saved over it.
  index.Clear();
  const std::string& path = workspace.ConIndexPath;
  const bool damaged = FileExists(path) && !LoadConIndexFile(index, path);
  if (damaged) {
    FrontEnd().AddToMemo(MsgConIndexRebuilt + path);
    // Kept aside before anything is built over it; what cannot be kept is not replaced.
    if (!KeepDamagedFileLogged(path)) return false;
  }
  // What a cancelled update did is kept too.
  TUpdateCounts counts;
  const bool completed =
      UpdateAndSave(workspace, index, scratch, window, listLeftOut, damaged, &counts);
  FrontEnd().AddToMemo((completed ? MsgConUpdateSummary : MsgConUpdateCancelledSummary) +
                       UpdateCountsText(counts));
  return completed;
}

namespace {

// The cell record that stands for each hit, found by name. Made once per result list,
// so that a million hits cost a million lookups rather than a million scans.
class TCellRecordMap {
 public:
  explicit TCellRecordMap(const TCifIndex& index) : FFiles(index.Files), FZips(index.Zips) {}

  // The record that stands for `hit`, or none.
  const TCifFile* Find(const TConFile& hit) {
    if (hit.Zip == nullptr) return FFiles.Find(hit.FileName);
    // Only the first archive of the path is looked into.
    const TZipFile* zip = FZips.Find(hit.Zip->FileName);
    if (zip == nullptr) return nullptr;
    auto [members, made] = FMembers.try_emplace(zip);
    if (made) members->second = TNameMap<const TCifFile>(zip->Members.Files);
    return members->second.Find(hit.FileName);
  }

 private:
  TNameMap<const TCifFile> FFiles;
  TNameMap<const TZipFile> FZips;
  // Made for the archives that have hits.
  std::unordered_map<const TZipFile*, TNameMap<const TCifFile>> FMembers;
};

}  // namespace

void ResolveConHits(TWorkspace& workspace, const TConHits& hits, const TConHitSink& sink,
                    TWindowHandle window) {
  bool cancelled = false;
  std::unique_ptr<TProgress> progress = OpenProgress(&cancelled, window, CaptionLoadingIndexFile);
  // The cell index is reloaded, not added to, for every result list.
  workspace.CellIndex.Clear();
  for (const std::string& indexFile : workspace.IndexFiles) {
    if (!FileExists(indexFile)) continue;
    progress->SetAction(indexFile);
    workspace.CellIndex.Load(indexFile, true);
  }

  progress->SetCaption(CaptionCreatingResults);
  progress->SetMax(static_cast<std::int64_t>(hits.size()));
  TCellRecordMap records(workspace.CellIndex);
  for (std::size_t j = 0; j < hits.size(); ++j) {
    const TConFile& hit = *hits[j];
    if (j % 2 == 0) {
      progress->SetAction(std::string(hit.FileName));
      progress->SetPosition(static_cast<std::int64_t>(j));
      FrontEnd().ProcessMessages();
      if (cancelled) break;
    }
    if (const TCifFile* record = records.Find(hit))
      sink.AddHit(*record);
    else
      sink.AddConHit(hit);
  }
}

}  // namespace karven
