// Bringing the connectivity index up to date from the cell index files: TConIndex::
// Update, TConZip::ReadMembers and the reading of one structure.

#include <new>
#include <string_view>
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
  // seconds to read; a cancelled archive keeps its record as it was.
  struct TReadMember {
    std::string Title, Name;
    TNet Net;
  };
  std::vector<TReadMember> read;
  for (std::size_t k = 0; k < listed.size(); ++k) {
    if (shell.CancelFlag != nullptr && k % ConMemberCheckpoint == ConMemberCheckpoint - 1) {
      FrontEnd().ProcessMessages();
      if (*shell.CancelFlag) return TArchiveRead::Cancelled;
    }
    const std::string& member = listed[k];
    const std::string copy = shell.WorkingFolder + member;
    if (ReadConStructure(copy, member, molecule, thoroughCif) == TConRead::Read) {
      TReadMember& kept = read.emplace_back(TReadMember{molecule.Title, member, {}});
      kept.Net.Build(molecule);
    }
  }
  TakeArchive(zip);
  for (const TReadMember& member : read) Members.Add(member.Title, member.Name, 0, member.Net);
  return TArchiveRead::Read;
}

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
  TNet net;
  for (std::int64_t j = 0; j < fileCount; ++j) {
    const TCifFile& cell = *cells.Files[static_cast<std::size_t>(j)];
    if (j > 0) {
      progress->SetPosition(j);
      progress->SetAction(cell.FileName);
      FrontEnd().ProcessMessages();
      if (cancelled) return false;
    }
    const std::int64_t position = files.Find(cell.FileName);
    if (position < 0) {
      // A file that is gone is passed over without a word.
      const TFileState state = FileStateOf(cell.FileName);
      if (state.Age == MissingFileAge ||
          (failures != nullptr && failures->PassOver(cell.FileName, state, thoroughCif))) {
        ++tally.Skipped;
        continue;
      }
      if (ReadConStructure(cell.FileName, cell.FileName, molecule, thoroughCif) != TConRead::Read) {
        if (failures != nullptr) failures->Add(cell.FileName, state, thoroughCif);
        ++tally.Unreadable;
        continue;
      }
      AddConFile(*this, molecule, cell.FileName, cell.FileAge, net);
      files.Add(Files.back().FileName, Files.size() - 1);
      anyChange = true;
      ++tally.Added;
    } else if (TConFile& record = Files[static_cast<std::size_t>(position)];
               record.FileAge != cell.FileAge) {
      // The file's own stamp tells a failed file that is unchanged; it is looked at
      // only where a failure is remembered or one is to be.
      TFileState state;
      if (failures != nullptr) {
        state = FileStateOf(cell.FileName);
        if (state.Age != MissingFileAge && failures->PassOver(cell.FileName, state, thoroughCif)) {
          ++tally.Skipped;
          continue;
        }
      }
      // A reader that returned 0 still gives the new stamp and the net of what it
      // left; one that failed leaves the record for the next update. The title stays.
      const TConRead read = ReadConStructure(cell.FileName, cell.FileName, molecule, thoroughCif);
      if (read == TConRead::Failed || read == TConRead::TooLarge) {
        if (failures != nullptr && state.Age != MissingFileAge)
          failures->Add(cell.FileName, state, thoroughCif);
        ++tally.Unreadable;
        continue;
      }
      net.Build(molecule);
      SetNet(record, net);
      record.FileAge = cell.FileAge;
      anyChange = true;
      ++(read == TConRead::Read ? tally.Changed : tally.Unreadable);
    } else {
      ++tally.Unchanged;
    }
  }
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
