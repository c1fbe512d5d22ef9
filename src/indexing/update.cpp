// The index update: the folder walk and the three phases over INS, CIF and ZIP files.
#include "indexing/update.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "indexing/ins.h"
#include "indexing/records.h"
#include "indexing/zips.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/text.h"
#include "storage/ciffile.h"

namespace karven {

std::int64_t SizeLimitFromMegabytes(std::int64_t megabytes) {
  if (megabytes <= 0) return 0;
  constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
  if (megabytes > Largest / BytesPerMegabyte) return Largest;
  return megabytes * BytesPerMegabyte;
}

// The shell's default bound on members is the update's default limit.
static_assert(DefaultMemberSizeLimit == DefaultLimitMegabytes * BytesPerMegabyte);

// --- discovery ------------------------------------------------------------------

namespace {

// The files of one list that the walk collected, with what the walk's own stat told of
// each, so that the phases need not stat them again. Held compactly, in blocks of
// BlockFiles files: within a block a folder's path is held once for all its files and
// the names in one run of characters, some 12 bytes and a name a file; a phase frees
// each block once it is past it, so that the records it adds take the block's room.
class TFoundFiles {
 public:
  // `folder` ends in '/'; the files of one folder come one after the other.
  void Add(const std::string& folder, std::string_view name, std::int32_t stamp, bool symlink) {
    if (FBlocks.empty() || FBlocks.back()->Files.size() == BlockFiles) {
      // A full block gives back the room its growing left unused.
      if (!FBlocks.empty()) FBlocks.back()->Shrink();
      FBlocks.push_back(std::make_unique<TBlock>());
      FBlocks.back()->Files.reserve(BlockFiles);
    }
    TBlock& block = *FBlocks.back();
    const std::size_t folderStart = block.FolderEnds.empty() ? 0 : block.FolderEnds.back();
    if (block.FolderEnds.empty() ||
        std::string_view(block.Folders).substr(folderStart) != std::string_view(folder)) {
      block.Folders += folder;
      block.FolderEnds.push_back(block.Folders.size());
    }
    block.Names += name;
    block.Files.push_back({static_cast<std::uint32_t>(block.Names.size()),
                           static_cast<std::uint32_t>(block.FolderEnds.size() - 1),
                           symlink ? 1u : 0u, stamp});
    ++FSize;
    FSymlinks = FSymlinks || symlink;
  }

  std::size_t Size() const { return FSize; }
  // True when any of the files is a symlink.
  bool HasSymlinks() const { return FSymlinks; }
  // The path of file `i`, into `path`; its block must not have been freed.
  void PathOf(std::size_t i, std::string& path) const {
    const TBlock& block = *FBlocks[i / BlockFiles];
    const std::size_t j = i % BlockFiles;
    const TFile& file = block.Files[j];
    const std::size_t folderStart = file.Folder == 0 ? 0 : block.FolderEnds[file.Folder - 1];
    const std::size_t nameStart = j == 0 ? 0 : block.Files[j - 1].NameEnd;
    path.assign(block.Folders, folderStart, block.FolderEnds[file.Folder] - folderStart);
    path.append(block.Names, nameStart, file.NameEnd - nameStart);
  }
  // The last write of file `i` (of its target when a symlink), packed.
  std::int32_t StampOf(std::size_t i) const { return File(i).Stamp; }
  bool SymlinkOf(std::size_t i) const { return File(i).Symlink != 0; }

  // Frees the blocks wholly before file `i`.
  void FreeBefore(std::size_t i) {
    for (; FFreed < i / BlockFiles && FFreed < FBlocks.size(); ++FFreed) FBlocks[FFreed].reset();
  }
  // Frees everything, once a phase is done with the files.
  void Free() { *this = TFoundFiles(); }

 private:
  static constexpr std::size_t BlockFiles = 1 << 16;
  // A block's names are at most BlockFiles * NAME_MAX bytes, so 32 bits reach them all.
  static_assert(BlockFiles * NAME_MAX <= UINT32_MAX);
  struct TFile {
    std::uint32_t NameEnd;  // in the block's Names: a name starts where the one before ends
    std::uint32_t Folder : 31;
    std::uint32_t Symlink : 1;
    std::int32_t Stamp;
  };
  struct TBlock {
    std::string Folders;
    std::vector<std::size_t> FolderEnds;  // in Folders, likewise
    std::string Names;
    std::vector<TFile> Files;
    void Shrink() {
      Folders.shrink_to_fit();
      FolderEnds.shrink_to_fit();
      Names.shrink_to_fit();
    }
  };
  const TFile& File(std::size_t i) const { return FBlocks[i / BlockFiles]->Files[i % BlockFiles]; }

  std::vector<std::unique_ptr<TBlock>> FBlocks;
  std::size_t FSize = 0;
  std::size_t FFreed = 0;  // blocks freed, from the first on
  bool FSymlinks = false;
};

// One file of a TFoundFiles as a phase works on it.
struct TFoundFile {
  const std::string& Path;
  std::int32_t Stamp;
  bool Symlink;
};

// One walk of DiscoverFiles: its lists, its limits and the folders it is inside.
class TFolderWalk {
 public:
  TFolderWalk(TProgress* progress, const bool* cancel, std::int64_t sizeLimit,
              std::string tempFolder, TFoundFiles* cifs, TFoundFiles* inses, TFoundFiles* zips,
              const TReadOptions& options)
      : FProgress(progress),
        FCancel(cancel),
        FSizeLimit(sizeLimit),
        FTempFolder(std::move(tempFolder)),
        FCifs(cifs),
        FInses(inses),
        FZips(zips),
        FOptions(options) {}

  // Only folders on this device are entered.
  void StayOn(dev_t device) {
    FDevice = device;
    FOneDevice = true;
  }

  // Shows the number of folders walked as the bar's position.
  void CountFolders() { FCountFolders = true; }

  // Files of a collected kind left out for their size.
  std::int64_t TooLarge() const { return FTooLarge; }

  // `folder` ends in '/'. False when cancelled.
  bool Walk(const std::string& folder);

 private:
  TFoundFiles* ListFor(TFileKind kind) const {
    switch (kind) {
      case TFileKind::Ins:
        return FInses;
      case TFileKind::Res:
        return FOptions.IndexRes ? FInses : nullptr;
      case TFileKind::Cif:
        return FCifs;
      case TFileKind::Zip:
        return FZips;
      case TFileKind::Tar:
        return FOptions.ReadTar ? FZips : nullptr;
      default:  // the update takes no other kind
        return nullptr;
    }
  }

  TProgress* FProgress;
  const bool* FCancel;
  std::int64_t FSizeLimit;
  std::string FTempFolder;
  TFoundFiles *FCifs, *FInses, *FZips;
  TReadOptions FOptions;
  bool FOneDevice = false;
  dev_t FDevice = 0;
  bool FCountFolders = false;
  std::int64_t FFoldersWalked = 0;
  std::int64_t FTooLarge = 0;
  // Folders being walked, by device and inode: a bind mount of a folder inside
  // itself is not walked round and round. A folder on another device than FDevice
  // is not walked either when FOneDevice is set.
  std::vector<std::pair<dev_t, ino_t>> FOpenFolders;
};

bool TFolderWalk::Walk(const std::string& folder) {
  if (folder == FTempFolder) return true;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // Missing or no access: passed over. A path beyond the system's limit is said, as
    // no program could open what lies below it by its name.
    if (errno == ENAMETOOLONG) FrontEnd().AddToMemo(MsgPathTooLong + folder);
    return true;
  }
  const int dirFd = ::dirfd(dir);
  struct stat self {};
  if (::fstat(dirFd, &self) != 0 || (FOneDevice && self.st_dev != FDevice) ||
      std::find(FOpenFolders.begin(), FOpenFolders.end(), std::pair(self.st_dev, self.st_ino)) !=
          FOpenFolders.end()) {
    ::closedir(dir);
    return true;
  }

  // The folder's own files go to the lists now; its subfolders are walked after the
  // folder is closed again, so a deep tree never holds many folders open.
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.front() == '.') continue;  // hidden, and "." and ".."
    const unsigned char type = entry->d_type;
    if (type == DT_DIR) {
      subfolders.emplace_back(name);
      continue;
    }
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;  // devices, sockets
    const TFileKind kind = FileKindOf(name);
    TFoundFiles* list = ListFor(kind);
    // Only a name of a kind that is collected is worth a stat, but for an entry whose
    // type the file system does not tell, which may be a folder.
    if (list == nullptr && type != DT_UNKNOWN) continue;
    // A symlinked file counts as the file it points to; a symlinked folder is not entered.
    // Where the type is not told, a first look without following links says whether
    // the entry is one.
    struct stat info {};
    bool symlink = type == DT_LNK;
    if (type == DT_UNKNOWN) {
      if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      symlink = S_ISLNK(info.st_mode);
      // A symlink is entered as no folder, so one of a kind not collected is done with.
      if (symlink && list == nullptr) continue;
    }
    if ((type != DT_UNKNOWN || symlink) && ::fstatat(dirFd, entry->d_name, &info, 0) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (type == DT_UNKNOWN && !symlink) subfolders.emplace_back(name);
      continue;
    }
    if (list == nullptr || !S_ISREG(info.st_mode)) continue;
    if (folder.size() + name.size() >= PATH_MAX) {
      FrontEnd().AddToMemo(MsgPathTooLong + folder + entry->d_name);
      continue;
    }
    if (info.st_size < FSizeLimit)
      list->Add(folder, name, PackFileAge(info.st_mtime), symlink);
    else
      ++FTooLarge;
  }
  ::closedir(dir);

  FOpenFolders.emplace_back(self.st_dev, self.st_ino);
  for (const std::string& name : subfolders) {
    const std::string path = folder + name + "/";
    if (FProgress != nullptr) {
      FProgress->SetAction(path);
      if (FCountFolders) FProgress->SetPosition(++FFoldersWalked);
      FrontEnd().ProcessMessages();
      if (FCancel != nullptr && *FCancel) return false;
    }
    if (!Walk(path)) return false;
  }
  FOpenFolders.pop_back();
  return true;
}

// DiscoverFiles with the walk's stamps kept.
bool DiscoverFoundFiles(TProgress* progress, const bool* cancel, const std::string& folder,
                        std::int64_t sizeLimit, const std::string& tempFolder, TFoundFiles* cifs,
                        TFoundFiles* inses, TFoundFiles* zips, bool oneFileSystem,
                        const TReadOptions& options, std::int64_t* tooLarge = nullptr) {
  // Paths below a resolved root are resolved themselves (symlinked folders are not
  // entered), so they serve as the files' keys as they stand.
  const std::string root = IncludeTrailingSlash(PathKey(folder));
  TFolderWalk walk(progress, cancel, sizeLimit,
                   tempFolder.empty() ? std::string() : IncludeTrailingSlash(PathKey(tempFolder)),
                   cifs, inses, zips, options);
  if (oneFileSystem) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) return true;
    walk.StayOn(info.st_dev);
  } else if (progress != nullptr) {
    // The bar of a whole-disk walk counts disks; one folder's walk counts folders.
    progress->SetMax(0);
    walk.CountFolders();
  }
  const bool completed = walk.Walk(root);
  if (tooLarge != nullptr) *tooLarge += walk.TooLarge();
  return completed;
}

}  // namespace

bool DiscoverFiles(TProgress* progress, const bool* cancel, const std::string& folder,
                   std::int64_t sizeLimit, const std::string& tempFolder,
                   std::vector<std::string>* cifs, std::vector<std::string>* inses,
                   std::vector<std::string>* zips, bool oneFileSystem,
                   const TReadOptions& options) {
  TFoundFiles foundCifs, foundInses, foundZips;
  const bool completed = DiscoverFoundFiles(
      progress, cancel, folder, sizeLimit, tempFolder, cifs != nullptr ? &foundCifs : nullptr,
      inses != nullptr ? &foundInses : nullptr, zips != nullptr ? &foundZips : nullptr,
      oneFileSystem, options);
  const auto paths = [](const TFoundFiles& found, std::vector<std::string>* list) {
    if (list == nullptr) return;
    list->reserve(list->size() + found.Size());
    std::string path;
    for (std::size_t i = 0; i < found.Size(); ++i) {
      found.PathOf(i, path);
      list->push_back(path);
    }
  };
  paths(foundCifs, cifs);
  paths(foundInses, inses);
  paths(foundZips, zips);
  return completed;
}

std::vector<std::string> MountedDiskRoots() {
  // Kernel file systems hold no structure files; walking them costs time or hangs.
  static const char* const Virtual[] = {
      "proc",       "sysfs",   "devtmpfs",  "devpts",      "tmpfs",
      "ramfs",      "cgroup",  "cgroup2",   "securityfs",  "pstore",
      "debugfs",    "tracefs", "configfs",  "fusectl",     "mqueue",
      "hugetlbfs",  "bpf",     "autofs",    "binfmt_misc", "efivarfs",
      "rpc_pipefs", "nsfs",    "selinuxfs", "nfsd",        "fuse.gvfsd-fuse",
      "fuse.portal"};
  std::vector<std::string> roots;
  std::FILE* table = std::fopen("/proc/self/mounts", "re");
  if (table == nullptr) return {"/"};
  char line[8192];
  while (std::fgets(line, sizeof line, table) != nullptr) {
    char device[4096], point[4096], type[256];
    if (std::sscanf(line, "%4095s %4095s %255s", device, point, type) != 3) continue;
    if (std::any_of(std::begin(Virtual), std::end(Virtual),
                    [&](const char* name) { return std::string_view(type) == name; }))
      continue;
    // The table writes space, tab, newline and backslash as three octal digits.
    std::string root;
    for (const char* p = point; *p != '\0'; ++p) {
      if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
          p[3] <= '7') {
        root += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
        p += 3;
      } else {
        root += *p;
      }
    }
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  std::fclose(table);
  return roots;
}

// --- the update -----------------------------------------------------------------

namespace {

// Log lines gathered between checkpoints and handed to the pane in one go.
class TMemoLines {
 public:
  void Add(std::string line) { FLines.push_back(std::move(line)); }
  void Flush() {
    if (FLines.empty()) return;
    FrontEnd().AddLinesToMemo(FLines);
    FLines.clear();
  }

 private:
  std::vector<std::string> FLines;
};

// Records of one list found by their key: the first record with a key wins, as a
// scan in list order would find it. Records taken out leave an empty place in the
// list until Compact, so that the places of the others never move. The keys are
// views of the records' names, which therefore must not change while they are known.
template <typename TRecord>
class TRecordsByKey {
 public:
  explicit TRecordsByKey(std::vector<std::unique_ptr<TRecord>>& list) : FList(list) {
    Rehash(list.size());
    for (std::size_t place = 0; place < list.size(); ++place)
      if (!Insert(list[place]->FileName, place)) FRepeatedKeys = true;
  }
  ~TRecordsByKey() { Compact(); }

  TRecord* Find(std::string_view key) const {
    const TSlot* slot = FindSlot(key, HashOf(key));
    return slot == nullptr ? nullptr : FList[slot->Place].get();
  }

  void Add(std::unique_ptr<TRecord> record) {
    FList.push_back(std::move(record));
    if (!Insert(FList.back()->FileName, FList.size() - 1)) FRepeatedKeys = true;
  }

  // Takes out and frees the record found under `key`.
  void Remove(const std::string& key) {
    TSlot* slot = FindSlot(key, HashOf(key));
    if (slot == nullptr) return;
    const std::size_t place = slot->Place;
    slot->Place = Erased;  // before the name it views goes
    --FLive;
    FList[place].reset();
    FHoles = true;
    // Only a list holding one path twice has another record to fall back on.
    if (!FRepeatedKeys) return;
    for (std::size_t later = place + 1; later < FList.size(); ++later)
      if (FList[later] && FList[later]->FileName == key) {
        Insert(FList[later]->FileName, later);
        break;
      }
  }

  void Compact() {
    if (FHoles) std::erase(FList, nullptr);
    FHoles = false;
  }

 private:
  // The places of the records by key, in one array of slots probed one after the
  // other: a lookup hashes once and mostly reads one slot, with no node to allocate
  // or to follow. At most half the slots are in use, taken-out ones included.
  // A list never holds more records than a stored count (an int) can say.
  struct TSlot {
    std::uint32_t Hash = 0;
    std::uint32_t Place = Empty;
  };
  static constexpr std::uint32_t Empty = UINT32_MAX;
  static constexpr std::uint32_t Erased = UINT32_MAX - 1;

  static std::uint32_t HashOf(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
  }

  const TSlot* FindSlot(std::string_view key, std::uint32_t hash) const {
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (slot.Place == Empty) return nullptr;
      if (slot.Place != Erased && slot.Hash == hash && FList[slot.Place]->FileName == key)
        return &slot;
    }
  }
  TSlot* FindSlot(std::string_view key, std::uint32_t hash) {
    return const_cast<TSlot*>(std::as_const(*this).FindSlot(key, hash));
  }

  // Adds `key` at `place` unless a record has it already; false when one had.
  bool Insert(std::string_view key, std::size_t place) {
    const std::uint32_t hash = HashOf(key);
    if (FindSlot(key, hash) != nullptr) return false;
    // Doubling: two to four slots (16 to 32 bytes) a record.
    if (2 * (FUsed + 1) > FSlots.size()) Rehash(FLive + 1);
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
      TSlot& slot = FSlots[i];
      if (slot.Place != Empty && slot.Place != Erased) continue;
      if (slot.Place == Empty) ++FUsed;
      slot = {hash, static_cast<std::uint32_t>(place)};
      ++FLive;
      return true;
    }
  }

  // Room for `count` keys, the taken-out ones dropped.
  void Rehash(std::size_t count) {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * count)), TSlot{});
    FMask = FSlots.size() - 1;
    FUsed = FLive = 0;
    for (const TSlot& slot : old) {
      if (slot.Place == Empty || slot.Place == Erased) continue;
      std::size_t i = slot.Hash & FMask;
      while (FSlots[i].Place != Empty) i = (i + 1) & FMask;
      FSlots[i] = slot;
      ++FUsed;
      ++FLive;
    }
  }

  std::vector<std::unique_ptr<TRecord>>& FList;
  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
  std::size_t FUsed = 0;  // slots not empty: records' and taken-out ones
  std::size_t FLive = 0;  // slots of records
  bool FRepeatedKeys = false;
  bool FHoles = false;
};

class TIndexUpdate {
 public:
  TIndexUpdate(TCifIndex& index, TProgress& progress, const TReadOptions& options,
               std::int64_t sizeLimit)
      : FIndex(index),
        FProgress(progress),
        FOptions(options),
        FSizeLimit(sizeLimit),
        FFiles(index.Files),
        FZips(index.Zips),
        FFileMessages([this](const std::string& line) { FMemo.Add(line); }) {}
  ~TIndexUpdate() { FMemo.Flush(); }

  bool Cancelled = false;
  TUpdateCounts Counts;

  // Ends the log with the summary line.
  void LogSummary() {
    Counts.Messages = FFileMessages.Count();
    FMemo.Add(UpdateSummary(Counts, Cancelled));
    FMemo.Flush();
  }

  // For a walk whose plain files all have keys of their own that no record has yet:
  // every lookup would find nothing, so the table of the records by key (16 to 32
  // bytes a record) is not kept.
  void ForgoFileKeys() { FFiles.reset(); }

  // Both false when the run was cancelled. `kind` is the phase's: Ins (with .res files
  // among them) or Cif.
  bool ProcessPlainFiles(TFoundFiles& files, const char* caption, TFileKind kind);
  bool ProcessArchives(const TFoundFiles& files);

 private:
  void ProcessPlainFile(const TFoundFile& file, TFileKind kind);
  // False when the archive's tool run was cancelled.
  bool ProcessArchive(const TFoundFile& file);
  // Lets the progress window and Cancel act; false when cancelled.
  bool Checkpoint(std::int64_t position) {
    FProgress.SetPosition(position);
    FMemo.Flush();
    FrontEnd().ProcessMessages();
    return !Cancelled;
  }

  TCifIndex& FIndex;
  TProgress& FProgress;
  TReadOptions FOptions;
  std::int64_t FSizeLimit;  // bytes: files and members of this size or more are not read
  // None once ForgoFileKeys has found no lookup needed.
  std::optional<TRecordsByKey<TCifFile>> FFiles;
  TRecordsByKey<TZipFile> FZips;
  TMemoLines FMemo;
  // In the log's order: a file's lines and its messages stay together.
  TFileMessages FFileMessages;
  TIns FCellBuffer;
};

// The key of a discovered file. The walk gives resolved paths, so only a symlinked
// file needs its target looked up.
std::string KeyOf(const TFoundFile& file) { return file.Symlink ? PathKey(file.Path) : file.Path; }

bool TIndexUpdate::ProcessPlainFiles(TFoundFiles& files, const char* caption, TFileKind kind) {
  FProgress.SetCaption(caption);
  FProgress.SetPosition(0);
  FProgress.SetMax(static_cast<std::int64_t>(files.Size()));
  std::string path;
  for (std::size_t i = 0; i < files.Size(); ++i) {
    files.FreeBefore(i);
    files.PathOf(i, path);
    FProgress.SetAction(path);
    if (static_cast<std::int64_t>(i) % UpdateCheckpoint == 0 &&
        !Checkpoint(static_cast<std::int64_t>(i)))
      return false;
    ProcessPlainFile({path, files.StampOf(i), files.SymlinkOf(i)}, kind);
  }
  return true;
}

void TIndexUpdate::ProcessPlainFile(const TFoundFile& file, TFileKind kind) {
  // The stamp is the walk's. A file gone since then keeps its record, if any, until a
  // cleanup removes it: a new one fails to read below, a changed one is looked for
  // before its lines are logged.
  const std::string& path = file.Path;
  const std::string key = KeyOf(file);
  const std::int32_t stamp = file.Stamp;
  TCifFile* found = FFiles ? FFiles->Find(key) : nullptr;
  if (found != nullptr && found->FileAge == stamp) {
    ++Counts.Unchanged;
    return;
  }
  const TMessageFile about(path);
  if (found != nullptr) {
    if (!FileExists(path)) {
      ++Counts.Unreadable;
      return;
    }
    FMemo.Add(MsgFileUpdated + path);
    FMemo.Add(MsgOldDate + FileAgeText(found->FileAge));
    FMemo.Add(MsgNewDate + FileAgeText(stamp));
  }

  bool accepted = false;
  try {
    accepted = ReadStructureCell(FCellBuffer, path, kind, FOptions);
  } catch (const EPlatformError&) {
    ++Counts.Unreadable;
    return;  // locked or removed after the walk: skipped, its record left as it was
  } catch (const std::bad_alloc&) {
    FMemo.Add(MsgNotEnoughMemory + path);  // skipped alike; the memory is free again
    ++Counts.Unreadable;
    return;
  }
  if (!accepted) {
    if (found != nullptr) {
      FFiles->Remove(key);  // found, so looked up
      ++Counts.Removed;
    } else {
      ++Counts.Skipped;
    }
    return;
  }
  ++(found != nullptr ? Counts.Changed : Counts.Added);
  std::unique_ptr<TCifFile> fresh;
  TCifFile* record = found;
  if (record == nullptr) {
    fresh = std::make_unique<TCifFile>();
    record = fresh.get();
  }
  // A found record has the key as its name already; a new one gets it as SetPath
  // would store it, without walking the path again.
  if (fresh) record->FileName = key;
  record->FileAge = stamp;
  SetCell(*record, FCellBuffer);
  record->ComputeNiggli();
  if (fresh && FFiles)
    FFiles->Add(std::move(fresh));
  else if (fresh)
    FIndex.Files.push_back(std::move(fresh));
}

bool TIndexUpdate::ProcessArchives(const TFoundFiles& files) {
  FProgress.SetCaption(CaptionProcessingZip);
  FProgress.SetPosition(0);
  FProgress.SetMax(static_cast<std::int64_t>(files.Size()));
  // Cancel also stops a tool run, and members are bound by the limit on plain files, for
  // this phase only.
  const TShellCancelScope shellCancel(FIndex.Shell, &Cancelled);
  const TShellSizeLimitScope sizeLimit(FIndex.Shell, FSizeLimit);
  bool completed = true;
  std::string path;
  for (std::size_t i = 0; i < files.Size() && completed; ++i) {
    files.PathOf(i, path);
    FProgress.SetAction(path);
    completed = Checkpoint(static_cast<std::int64_t>(i)) &&
                ProcessArchive({path, files.StampOf(i), files.SymlinkOf(i)});
  }
  return completed;
}

bool TIndexUpdate::ProcessArchive(const TFoundFile& file) {
  const std::string& path = file.Path;
  const std::string key = KeyOf(file);
  const std::int32_t stamp = file.Stamp;
  TZipFile* found = FZips.Find(key);
  if (found != nullptr && found->FileAge == stamp) {
    ++Counts.Unchanged;
    return true;
  }
  // Gone since the walk: its record, if any, stays.
  if (!FileExists(path)) {
    ++Counts.Unreadable;
    return true;
  }
  // Members' messages name the archive, the file on disk.
  const TMessageFile about(path);
  if (found != nullptr) {
    FMemo.Add(MsgFileUpdated + path);
    FMemo.Add(std::string(MsgOldDate) + "\t" + FileAgeText(found->FileAge) + " \t" + MsgNewDate +
              "\t" + FileAgeText(stamp));
  }

  std::unique_ptr<TZipFile> fresh;
  TZipFile* record = found;
  if (record == nullptr) {
    fresh = std::make_unique<TZipFile>(FIndex.Shell);
    record = fresh.get();
  }
  try {
    if (FIndex.Shell == nullptr) throw EPlatformError("no zip shell");
    switch (LoadArchive(*record, path, FOptions)) {
      case TArchiveRead::Read:
        break;
      case TArchiveRead::ListingFailed:
        FMemo.Add(MsgCannotListArchive + path);
        ++Counts.Unreadable;
        return true;
      case TArchiveRead::ExtractionFailed:
        FMemo.Add(MsgCannotProcessArchive + path);
        ++Counts.Unreadable;
        return true;
      case TArchiveRead::Cancelled:
        // A wait for the temporary folder cancelled on its own window ends the run too.
        Cancelled = true;
        return false;
    }
  } catch (const EPlatformError&) {
    FMemo.Flush();
    ShowError(MsgCannotProcessZip);
    if (found != nullptr) FZips.Remove(key);
    ++Counts.Unreadable;
    return true;
  }
  for (const std::string& member : FIndex.Shell->NotExtracted)
    FMemo.Add(MsgMemberNotExtracted + member + "{" + path + "}");
  ++(found != nullptr ? Counts.Changed : Counts.Added);
  if (fresh) FZips.Add(std::move(fresh));
  return true;
}

}  // namespace

TUpdateCounts& TUpdateCounts::operator+=(const TUpdateCounts& other) {
  Added += other.Added;
  Changed += other.Changed;
  Removed += other.Removed;
  Skipped += other.Skipped;
  Unreadable += other.Unreadable;
  Unchanged += other.Unchanged;
  Messages += other.Messages;
  return *this;
}

std::string UpdateCountsText(const TUpdateCounts& counts) {
  return std::to_string(counts.Added) + " added, " + std::to_string(counts.Changed) + " changed, " +
         std::to_string(counts.Removed) + " removed, " + std::to_string(counts.Skipped) +
         " skipped, " + std::to_string(counts.Unreadable) + " unreadable, " +
         std::to_string(counts.Unchanged) +
         " unchanged; messages about single files: " + std::to_string(counts.Messages);
}

std::string UpdateSummary(const TUpdateCounts& counts, bool cancelled) {
  return (cancelled ? MsgUpdateCancelledSummary : MsgUpdateSummary) + UpdateCountsText(counts);
}

namespace {

// The walk and the three phases; false when cancelled.
bool RunIndexUpdate(TIndexUpdate& update, TProgress& progress, TCifIndex& index, bool allDrives,
                    const std::string& folder, std::int64_t sizeLimit,
                    const TReadOptions& options) {
  TFoundFiles inses, cifs, zips;
  const std::string tempFolder = index.Shell != nullptr ? index.Shell->WorkingFolder : "";
  std::int64_t* tooLarge = &update.Counts.Skipped;
  if (allDrives) {
    const std::vector<std::string> roots = MountedDiskRoots();
    progress.SetMax(static_cast<std::int64_t>(roots.size()));
    for (std::size_t k = 0; k < roots.size(); ++k) {
      if (!DiscoverFoundFiles(&progress, &update.Cancelled, roots[k], sizeLimit, tempFolder, &cifs,
                              &inses, &zips, true, options, tooLarge))
        return false;
      progress.SetPosition(static_cast<std::int64_t>(k + 1));
    }
  } else if (!DiscoverFoundFiles(&progress, &update.Cancelled, folder, sizeLimit, tempFolder, &cifs,
                                 &inses, &zips, false, options, tooLarge)) {
    return false;
  }

  // One folder's walk gives each path once, and the key of a file that is no symlink is
  // its path: into an empty index, no such file meets a record with its key. A walk of
  // every disk may meet a folder twice, through a bind mount.
  if (!allDrives && index.Files.empty() && !inses.HasSymlinks() && !cifs.HasSymlinks())
    update.ForgoFileKeys();
  // Each list is freed once its phase is done, so that the records the later phases
  // add take its room.
  if (!update.ProcessPlainFiles(inses, CaptionProcessingIns, TFileKind::Ins)) return false;
  inses.Free();
  if (!update.ProcessPlainFiles(cifs, CaptionProcessingCif, TFileKind::Cif)) return false;
  cifs.Free();
  if (!update.ProcessArchives(zips)) return false;
  index.LastUpdate = Now();
  return true;
}

}  // namespace

bool UpdateIndex(TCifIndex& index, bool allDrives, const std::string& folder, TWindowHandle owner,
                 std::int64_t sizeLimit, const TReadOptions& options, TUpdateCounts* counts) {
  std::unique_ptr<TProgress> progress = FrontEnd().CreateProgress();
  TIndexUpdate update(index, *progress, options, sizeLimit);
  progress->SetCancelFlag(&update.Cancelled);
  progress->RegisterWindow(owner);
  FrontEnd().ClearMemo();
  progress->Show();
  progress->SetCaption(CaptionSearchingFiles);

  const bool completed =
      RunIndexUpdate(update, *progress, index, allDrives, folder, sizeLimit, options);
  update.LogSummary();
  if (counts != nullptr) *counts = update.Counts;
  return completed;
}

}  // namespace karven
