// Bringing the connectivity index up to date from the cell index files: TConIndex::
// Update, TConZip::ReadMembers and the reading of one structure.

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "connectivity/con_failures.h"
#include "connectivity/conindex.h"
#include "indexing/cleanup.h"
#include "indexing/update.h"
#include "indexing/zips.h"
#include "molecule/atoms.h"
#include "molecule/cif_structure.h"
#include "molecule/structure_readers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/process.h"
#include "storage/ciffile.h"
#include "storage/name_map.h"

namespace karven {

TConRead ReadConStructure(const std::string& path, const std::string& name, TMolecule& molecule,
                          bool thoroughCif) {
  // The readers' boxes about this file are log lines naming it within an update.
  const TMessageFile about(name);
  // Steps 1 and 2: each reader empties the molecule first.
  const TFileKind kind = FileKindOf(path);
  int result = 0;
  try {
    if (kind == TFileKind::Ins || kind == TFileKind::Res)
      result = ReadIns(molecule, path);
    else if (kind == TFileKind::Cif)
      result = ReadCifWith(molecule, path, thoroughCif);
  } catch (const EPlatformError&) {
    // Step 3: a file that cannot be loaded is given up.
    FrontEnd().AddToMemo(MsgCannotLoad + name);
    return TConRead::Failed;
  } catch (const std::bad_alloc&) {
    // So is one too large for the memory, which is free again once the reader is gone.
    FrontEnd().AddToMemo(MsgNotEnoughMemory + name);
    return TConRead::Failed;
  }
  // Node numbers are stored in 16 bits, so such a molecule cannot be indexed.
  if (molecule.Atoms.size() > static_cast<std::size_t>(MaxNetNodes)) {
    FrontEnd().AddToMemo(MsgTooManyAtoms + name);
    return TConRead::TooLarge;
  }
  // Bonds cut short by a bound would give a net that claims less than the file says.
  if (molecule.BondLimitHit) {
    FrontEnd().AddToMemo(MsgTooManyBonds + name);
    return TConRead::TooLarge;
  }
  // Step 4: a reader's 0 is logged too; the molecule keeps what the reader left.
  if (result == 0) {
    FrontEnd().AddToMemo(MsgCannotLoad + name);
    return TConRead::ReaderZero;
  }
  return TConRead::Read;
}

namespace {

// Appends to `index` a record of the structure just read into `molecule`; `net` is
// scratch, its memory kept for the next record.
void AddConFile(TConIndex& index, TMolecule& molecule, const std::string& fileName,
                std::int32_t age, TNet& net) {
  net.Build(molecule);
  index.Add(molecule.Title, fileName, age, net);
}

// The records of an index by their FileName, as positions in its Files, which do not
// change as records are added; of several records with one name the first wins.
class TConFilePositions {
 public:
  explicit TConFilePositions(const TConFiles& files) {
    FMap.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) FMap.emplace(files[i].FileName, i);
  }
  // The record's texts never move, so the key may view its name.
  void Add(std::string_view name, std::size_t position) { FMap.emplace(name, position); }
  // The position of the record named `name`, or -1.
  std::int64_t Find(std::string_view name) const {
    const auto found = FMap.find(name);
    return found == FMap.end() ? -1 : static_cast<std::int64_t>(found->second);
  }

 private:
  std::unordered_map<std::string_view, std::size_t> FMap;
};

}  // namespace

void TConZip::TakeArchive(const TZipFile& zip) {
  Members.Clear();
  FileAge = zip.FileAge;
  // A record found by its name keeps that very string: the update's lookup views it.
  if (FileName != zip.FileName) FileName = zip.FileName;
}

namespace {

// Members read between two looks at Cancel.
constexpr std::size_t ConMemberCheckpoint = 100;

// True when the cell index holds a .res member of the archive: it was indexed with .res
// files asked for, so the connectivity index follows it there.
bool HasResMember(const TZipFile& zip) {
  for (const auto& member : zip.Members.Files)
    if (FileKindOf(member->FileName) == TFileKind::Res) return true;
  return false;
}

// What reading one extracted member gave: its title and net when it was read, and what
// the reading logged or threw, kept to be shown in the order of the list.
struct TMemberRead {
  TConRead Outcome = TConRead::Failed;
  std::string Title;
  TNet Net;
  TDeferredFrontEnd Log;
  std::exception_ptr Error;
};

// Reads the copies of `listed[first, end)` in `folder` into `read`, on up to a thread for
// each processor. The calling thread reads with `molecule`, the others with molecules of
// `molecules`, made as they are first needed and kept for the next call.
void ReadMembersOnThreads(const std::vector<std::string>& listed, const std::string& folder,
                          std::size_t first, std::size_t end, std::vector<TMemberRead>& read,
                          TMolecule& molecule, std::vector<std::unique_ptr<TMolecule>>& molecules,
                          bool thoroughCif) {
  const std::size_t threads = std::min(ProcessorsAvailable(), end - first);
  while (molecules.size() + 1 < threads)
    molecules.push_back(std::make_unique<TMolecule>(molecule.Organiser));
  std::atomic<std::size_t> next{first};
  RunOnThreads(threads, [&](std::size_t worker) {
    TMolecule& scratch = worker == 0 ? molecule : *molecules[worker - 1];
    for (std::size_t k; (k = next.fetch_add(1)) < end;) {
      TMemberRead& member = read[k];
      TFrontEnd* const previous = SetThreadFrontEnd(&member.Log);
      try {
        member.Outcome = ReadConStructure(folder + listed[k], listed[k], scratch, thoroughCif);
        if (member.Outcome == TConRead::Read) {
          member.Title = scratch.Title;
          member.Net.Build(scratch);
        }
      } catch (...) {
        member.Error = std::current_exception();
      }
      SetThreadFrontEnd(previous);
    }
  });
}

}  // namespace

TArchiveRead TConZip::ReadMembers(TZipFile& zip, TMolecule& molecule, TZipShell& shell,
                                  bool thoroughCif) {
  // Step 1: an archive without indexed members is not opened.
  if (zip.Members.Files.empty() && zip.Members.Zips.empty()) {
    TakeArchive(zip);
    return TArchiveRead::Read;
  }
  // Listing, extracting and reading are one sequence on the temporary folder, so
  // that no other KARVEN process replaces the copies in between.
  TTempFolderHold hold(shell);
  if (!hold.Held()) return TArchiveRead::Cancelled;
  // Step 2. An archive that cannot be listed, or whose members could not be extracted
  // at all (a full temporary folder), keeps its record as it was, old stamp included,
  // so that the next update tries it again. The members are extracted now: a copy that
  // another archive left under the same member name must not be read as this one's.
  const TArchiveRead extraction = shell.ListAndExtractStructures(zip.FileName, HasResMember(zip));
  if (extraction == TArchiveRead::ListingFailed)
    FrontEnd().AddToMemo(MsgCannotListArchive + zip.FileName);
  if (extraction == TArchiveRead::ExtractionFailed)
    FrontEnd().AddToMemo(MsgConCannotProcessZip + zip.FileName);
  if (extraction != TArchiveRead::Read) return extraction;
  const std::vector<std::string> listed = shell.Members;
  const TExtractedCopies copies(shell);
  // Members the tool could not extract are named and left out; the others are read.
  for (const std::string& member : shell.NotExtracted)
    FrontEnd().AddToMemo(MsgMemberNotExtracted + member + "{" + zip.FileName + "}");
  // Steps 3 and 4: each member copy that reads, then the record emptied, restamped and
  // given them. Cancel is looked at every hundred members, as a large archive takes
  // seconds to read; a cancelled archive keeps its record as it was. The members between
  // two looks are read on a thread for each processor, and what they log is shown in
  // the order of the list.
  std::vector<TMemberRead> read(listed.size());
  std::vector<std::unique_ptr<TMolecule>> molecules;
  for (std::size_t first = 0; first < listed.size();) {
    if (shell.CancelFlag != nullptr && first % ConMemberCheckpoint == ConMemberCheckpoint - 1) {
      FrontEnd().ProcessMessages();
      if (*shell.CancelFlag) return TArchiveRead::Cancelled;
    }
    // Up to the next member before which Cancel is looked at.
    const std::size_t end =
        std::min(listed.size(),
                 (first + 1) / ConMemberCheckpoint * ConMemberCheckpoint + ConMemberCheckpoint - 1);
    ReadMembersOnThreads(listed, shell.WorkingFolder, first, end, read, molecule, molecules,
                         thoroughCif);
    for (std::size_t k = first; k < end; ++k) {
      read[k].Log.Replay(FrontEnd());
      if (read[k].Error) std::rethrow_exception(read[k].Error);
    }
    first = end;
  }
  TakeArchive(zip);
  for (std::size_t k = 0; k < listed.size(); ++k)
    if (read[k].Outcome == TConRead::Read) Members.Add(read[k].Title, listed[k], 0, read[k].Net);
  return TArchiveRead::Read;
}

namespace {

// Files read at once on the threads, for each thread: enough to keep them busy, few
// enough that the records, the log and the progress follow the reading closely and
// that few molecules are held at a time (two batches of them).
constexpr std::size_t FilesPerThread = 16;

// One plain file of the cell index that has no record yet (Record -1) or one with
// another stamp. Its structure is read on one of the threads, with what the reading
// logs kept aside; the records are then made and the log shown in the cell index's order.
struct TPlainRead {
  std::size_t File = 0;      // index into the cell index's plain files
  std::int64_t Record = -1;  // the place of the record to bring up to date, or -1
  TFileState State;          // taken where the failures ask for it
  bool Read = false;         // whether the structure was read on the thread
  TConRead Outcome = TConRead::Failed;
  std::exception_ptr Error;         // what the reading threw, thrown again in turn
  std::exception_ptr PrepareError;  // what looking at the file threw, likewise
  TDeferredFrontEnd Log;
  TMolecule* Molecule = nullptr;
};

// Reads the structure of `task`, its log kept in the task.
void ReadPlainStructure(TPlainRead& task, const std::string& path, bool thoroughCif) {
  TFrontEnd* const previous = SetThreadFrontEnd(&task.Log);
  try {
    task.Outcome = ReadConStructure(path, path, *task.Molecule, thoroughCif);
  } catch (...) {
    task.Error = std::current_exception();
  }
  task.Read = true;
  SetThreadFrontEnd(previous);
}

// What can be done of `task` before its turn: the file's state looked at, and the
// structure read unless the file is gone or failed before (whether it is passed over
// is decided in turn, since that is counted in the cell index's order).
void PrepareTask(TPlainRead& task, const std::string& path, const TConFailures* failures,
                 bool thoroughCif) {
  if (task.Record < 0 || failures != nullptr) {
    task.State = FileStateOf(path);
    if (task.State.Age == MissingFileAge) {
      // A file that is gone: a new one is passed over; a changed one is read as before.
      if (task.Record < 0) return;
    } else if (failures != nullptr && failures->Known(path)) {
      return;
    }
  }
  ReadPlainStructure(task, path, thoroughCif);
}

// The reading of one batch of files on the threads, while the caller goes on with
// other work; Wait, or the end of the round, waits for the threads to end.
class TReadingRound {
 public:
  TReadingRound(const TCifIndex& cells, const TConFailures* failures, bool thoroughCif,
                std::size_t threads)
      : FCells(cells), FFailures(failures), FThoroughCif(thoroughCif), FThreads(threads) {}
  ~TReadingRound() { Wait(); }
  TReadingRound(const TReadingRound&) = delete;
  TReadingRound& operator=(const TReadingRound&) = delete;

  void Start(std::vector<TPlainRead>& tasks) {
    FTasks = &tasks;
    FNext = 0;
    const std::size_t count = std::min(FThreads, tasks.size());
    FPool.reserve(count);
    try {
      for (std::size_t k = 0; k < count; ++k) FPool.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those started do the work.
    }
    if (FPool.empty()) Work();  // nor any at all: it is done here
  }

  void Wait() {
    for (std::thread& thread : FPool) thread.join();
    FPool.clear();
  }

 private:
  void Work() {
    for (std::size_t t; (t = FNext.fetch_add(1)) < FTasks->size();) {
      TPlainRead& task = (*FTasks)[t];
      try {
        PrepareTask(task, FCells.Files[task.File]->FileName, FFailures, FThoroughCif);
      } catch (...) {
        task.PrepareError = std::current_exception();
      }
    }
  }

  const TCifIndex& FCells;
  const TConFailures* FFailures;
  bool FThoroughCif;
  std::size_t FThreads;
  std::vector<TPlainRead>* FTasks = nullptr;
  std::atomic<std::size_t> FNext{0};
  std::vector<std::thread> FPool;
};

}  // namespace

bool TConIndex::Update(const std::vector<std::string>& indexFiles, TMolecule& molecule,
                       TZipShell& shell, TWindowHandle window, bool thoroughCif,
                       TConFailures* failures, bool listLeftOut, bool* changed,
                       TUpdateCounts* counts) {
  bool anyChange = false;
  TUpdateCounts tally;
  // Set whatever way the update ends.
  struct TChangedOut {
    bool* Out;
    const bool& Value;
    ~TChangedOut() {
      if (Out != nullptr) *Out = Value;
    }
  } changedOut{changed, anyChange};
  // Steps 1 and 2: an empty temporary cell index, and the progress window with its Cancel.
  // A box per odd structure would stop the update at each: they go to the log.
  const TFileMessages fileMessages;
  // Handed out whatever way the update ends, as `changed` is.
  struct TCountsOut {
    TUpdateCounts* Out;
    const TUpdateCounts& Value;
    const TFileMessages& Messages;
    ~TCountsOut() {
      if (Out == nullptr) return;
      *Out = Value;
      Out->Messages = Messages.Count();
    }
  } countsOut{counts, tally, fileMessages};
  TCifIndex cells(&shell);
  bool cancelled = false;
  std::unique_ptr<TProgress> progress = OpenProgress(&cancelled, window, CaptionUpdateConFiles);
  // Cancel also stops a running unzip tool, for this update only. Members are bound as
  // the cell update binds them by default: this update has no limit of its own.
  const TShellCancelScope shellCancel(&shell, &cancelled);
  const TShellSizeLimitScope sizeLimit(&shell, DefaultMemberSizeLimit);

  // Steps 3 and 4. An index file that cannot be loaded is passed over.
  for (const std::string& path : indexFiles)
    if (cells.Load(path, true) == TIndexLoad::Unreadable)
      FrontEnd().AddToMemo(MsgCannotLoad + path);
  MakeExclusive(cells);

  // Steps 5 and 6: plain files.
  const auto fileCount = static_cast<std::int64_t>(cells.Files.size());
  progress->SetMax(fileCount + static_cast<std::int64_t>(cells.Zips.size()));
  TConFilePositions files(Files);
  TNet net;  // scratch for the records' nets
  // The structures are read on a thread for each processor, a batch of files at a time:
  // while the threads read one batch, the records of the one before are made and its
  // log shown, in the cell index's order.
  const std::size_t threads = ProcessorsAvailable();
  std::array<std::vector<TPlainRead>, 2> batches;
  std::array<std::vector<std::unique_ptr<TMolecule>>, 2> molecules;
  std::int64_t next = 0;
  // The next files that are new or changed into batch `b`, with progress and Cancel
  // for each file looked at.
  const auto fill = [&](std::size_t b) {
    std::vector<TPlainRead>& tasks = batches[b];
    tasks.clear();
    for (; next < fileCount && !cancelled && tasks.size() < threads * FilesPerThread; ++next) {
      const TCifFile& cell = *cells.Files[static_cast<std::size_t>(next)];
      if (next > 0) {
        progress->SetPosition(next);
        progress->SetAction(cell.FileName);
        FrontEnd().ProcessMessages();
        if (cancelled) break;
      }
      const std::int64_t position = files.Find(cell.FileName);
      if (position >= 0 && Files[static_cast<std::size_t>(position)].FileAge == cell.FileAge) {
        ++tally.Unchanged;
        continue;
      }
      TPlainRead& task = tasks.emplace_back();
      task.File = static_cast<std::size_t>(next);
      task.Record = position;
      if (molecules[b].size() < tasks.size())
        molecules[b].push_back(std::make_unique<TMolecule>(molecule.Organiser));
      task.Molecule = molecules[b][tasks.size() - 1].get();
    }
  };
  // The record and the log of a file that was read.
  const auto takeIn = [&](TPlainRead& task) {
    if (task.PrepareError) std::rethrow_exception(task.PrepareError);
    const TCifFile& cell = *cells.Files[task.File];
    // A new file that is gone is passed over without a word. A file the threads did not
    // read failed before: it is passed over if it has not changed since, else read now.
    // The file's own stamp tells a failed file that is unchanged; it is looked at
    // only where a failure is remembered or one is to be.
    if (task.Record < 0 && task.State.Age == MissingFileAge) {
      ++tally.Skipped;
      return;
    }
    if (!task.Read) {
      if (failures->PassOver(cell.FileName, task.State, thoroughCif)) {
        ++tally.Skipped;
        return;
      }
      ReadPlainStructure(task, cell.FileName, thoroughCif);
    }
    task.Log.Replay(FrontEnd());
    if (task.Error) std::rethrow_exception(task.Error);
    if (task.Record < 0) {
      if (task.Outcome != TConRead::Read) {
        if (failures != nullptr) failures->Add(cell.FileName, task.State, thoroughCif);
        ++tally.Unreadable;
        return;
      }
      AddConFile(*this, *task.Molecule, cell.FileName, cell.FileAge, net);
      files.Add(Files.back().FileName, Files.size() - 1);
      anyChange = true;
      ++tally.Added;
    } else {
      // A reader that returned 0 still gives the new stamp and the net of what it
      // left; one that failed leaves the record for the next update. The title stays.
      if (task.Outcome == TConRead::Failed || task.Outcome == TConRead::TooLarge) {
        if (failures != nullptr && task.State.Age != MissingFileAge)
          failures->Add(cell.FileName, task.State, thoroughCif);
        ++tally.Unreadable;
        return;
      }
      TConFile& record = Files[static_cast<std::size_t>(task.Record)];
      net.Build(*task.Molecule);
      SetNet(record, net);
      record.FileAge = cell.FileAge;
      anyChange = true;
      ++(task.Outcome == TConRead::Read ? tally.Changed : tally.Unreadable);
    }
  };
  {
    // Ends before the batches it reads.
    TReadingRound round(cells, failures, thoroughCif, threads);
    std::size_t current = 0;
    fill(current);
    round.Start(batches[current]);
    // An empty batch: all files looked at, or Cancel pressed; what came before the
    // file at which it was pressed is taken in all the same.
    while (!batches[current].empty()) {
      const std::size_t following = 1 - current;
      fill(following);
      round.Wait();
      round.Start(batches[following]);
      for (TPlainRead& task : batches[current]) {
        takeIn(task);
        // The molecules of a batch are kept for the next but one; what they hold
        // need not be.
        task.Molecule->Clear();
      }
      current = following;
    }
  }
  if (cancelled) return false;
  if (failures != nullptr && !failures->LeftOut().empty()) {
    if (listLeftOut)
      for (const std::string& file : failures->LeftOut())
        FrontEnd().AddToMemo(MsgFailureLeftOut + file);
    FrontEnd().AddToMemo(MsgFailuresLeftOut + std::to_string(failures->LeftOut().size()));
  }

  // Steps 7 and 8: archives.
  progress->SetCaption(CaptionUpdateConZips);
  TNameMap<TConZip> zips(Zips);
  for (std::size_t k = 0; k < cells.Zips.size(); ++k) {
    TZipFile& cell = *cells.Zips[k];
    if (k % 2 == 0) {
      progress->SetPosition(fileCount + static_cast<std::int64_t>(k));
      progress->SetAction(cell.FileName);
      FrontEnd().ProcessMessages();
      if (cancelled) return false;
    }
    TConZip* record = zips.Find(cell.FileName);
    if (record != nullptr && record->FileAge == cell.FileAge) {
      ++tally.Unchanged;
      continue;
    }
    std::unique_ptr<TConZip> fresh;
    if (record == nullptr) {
      fresh = std::make_unique<TConZip>();
      record = fresh.get();
    }
    TArchiveRead read = TArchiveRead::Read;
    bool failed = false;
    try {
      read = record->ReadMembers(cell, molecule, shell, thoroughCif);
    } catch (const std::exception&) {
      // The archive's failure must not end the update of the others.
      FrontEnd().AddToMemo(MsgConCannotProcessZip + cell.FileName);
      failed = true;
    }
    if (failed || read == TArchiveRead::ListingFailed)
      ++tally.Unreadable;
    else if (read == TArchiveRead::Read)
      ++(fresh ? tally.Added : tally.Changed);
    // An archive that could not be listed, or whose wait was cancelled, keeps its record
    // as it was.
    if (!fresh && read == TArchiveRead::Read) anyChange = true;
    // A new archive that could not be listed is not recorded: with a stamp and no
    // members it would never be tried again.
    if (fresh && read == TArchiveRead::Read) {
      Zips.push_back(std::move(fresh));
      zips.Add(record);
      anyChange = true;
    }
  }
  // Step 9: the temporary cell index and the progress window go as the update ends.
  return !cancelled;
}

}  // namespace karven
