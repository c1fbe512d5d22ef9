// The index cleanup: repeated cells, dead links and the exclusive index.
//
// The results are those of comparing every record with every later one, in list
// order, with the same checkpoints for the progress window and Cancel; hashes of the
// cells and paths keep the work linear in the number of records.
#include "indexing/cleanup.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "storage/ciffile.h"

namespace karven {

namespace {

// The six parameters of a record's cell, compared as doubles: the lattice code and
// the reduced cell play no part.
struct TCellKey {
  const TCell* Cell;

  bool operator==(const TCellKey& other) const {
    const TCell& x = *Cell;
    const TCell& y = *other.Cell;
    return x.a == y.a && x.b == y.b && x.c == y.c && x.alpha == y.alpha && x.beta == y.beta &&
           x.gamma == y.gamma;
  }
};

struct TCellKeyHash {
  std::size_t operator()(const TCellKey& key) const {
    std::size_t hash = 0;
    for (double value : {key.Cell->a, key.Cell->b, key.Cell->c, key.Cell->alpha, key.Cell->beta,
                         key.Cell->gamma}) {
      value += 0.0;  // -0 and +0 are equal, so they must hash alike
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      hash = (hash ^ std::hash<std::uint64_t>{}(bits)) * 0x100000001b3ULL;
    }
    return hash;
  }
};

// A cell with a NaN equals no cell, itself included, so it never joins a group.
bool HasNaN(const TCell& cell) {
  return std::isnan(cell.a) || std::isnan(cell.b) || std::isnan(cell.c) || std::isnan(cell.alpha) ||
         std::isnan(cell.beta) || std::isnan(cell.gamma);
}

// Frees the records whose place is marked and closes up the list, keeping the order.
template <typename TRecord>
void RemoveMarked(std::vector<std::unique_ptr<TRecord>>& list, const std::vector<bool>& marked) {
  std::size_t kept = 0;
  for (std::size_t place = 0; place < list.size(); ++place) {
    if (marked[place]) continue;
    if (kept != place) list[kept] = std::move(list[place]);
    ++kept;
  }
  list.resize(kept);
}

std::unique_ptr<TProgress> ShowProgress(bool* cancelled, TWindowHandle owner, const char* caption,
                                        std::int64_t max) {
  std::unique_ptr<TProgress> progress = FrontEnd().CreateProgress();
  progress->SetCancelFlag(cancelled);
  if (owner != nullptr) progress->RegisterWindow(owner);
  progress->SetCaption(caption);
  progress->Show();
  progress->SetMax(max);
  return progress;
}

}  // namespace

void RemoveSameCells(TCifIndex& index, TWindowHandle owner) {
  bool cancelled = false;
  auto& files = index.Files;
  std::unique_ptr<TProgress> progress =
      ShowProgress(&cancelled, owner, CaptionCleaning, static_cast<std::int64_t>(files.size()));

  // Each record that survives removes the later ones with its cell when it comes
  // up. Survivor number i is where the progress is shown and Cancel looked for.
  // Once cancelled, the cells of the survivors before still remove their repeats
  // further on, as their comparisons were done before the Cancel.
  std::unordered_set<TCellKey, TCellKeyHash> survivorCells;
  survivorCells.reserve(files.size());
  std::vector<bool> removed(files.size(), false);
  long survivors = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const TCell& cell = files[k]->Cell;
    const bool comparable = !HasNaN(cell);
    if (comparable && survivorCells.count(TCellKey{&cell}) != 0) {
      removed[k] = true;
      continue;
    }
    if (cancelled) continue;
    progress->SetAction(files[k]->FileName);
    if (survivors % CleanupCheckpoint == 0) {
      progress->SetPosition(survivors);
      FrontEnd().ProcessMessages();
      if (cancelled) continue;  // this one and those after it compare nothing more
    }
    ++survivors;
    if (comparable) survivorCells.insert(TCellKey{&cell});
  }
  RemoveMarked(files, removed);
}

namespace {

// Removes the records of `list` whose file is gone; `position` counts the records
// kept, as the positions of a list that closes up behind each removal.
template <typename TRecord>
bool RemoveDeadRecords(std::vector<std::unique_ptr<TRecord>>& list, TProgress& progress,
                       const bool& cancelled) {
  std::vector<bool> dead(list.size(), false);
  long position = 0;
  bool completed = true;
  for (std::size_t k = 0; k < list.size(); ++k) {
    progress.SetAction(list[k]->FileName);
    if (position % CleanupCheckpoint == 0) {
      progress.SetPosition(position);
      FrontEnd().ProcessMessages();
      if (cancelled) {
        completed = false;
        break;
      }
    }
    // A path that cannot be checked counts as gone.
    if (FileExists(list[k]->FileName))
      ++position;
    else
      dead[k] = true;
  }
  RemoveMarked(list, dead);
  return completed;
}

}  // namespace

void RemoveDeadLinks(TCifIndex& index, TWindowHandle owner) {
  bool cancelled = false;
  std::unique_ptr<TProgress> progress = ShowProgress(&cancelled, owner, CaptionDeadLinksCifs,
                                                     static_cast<std::int64_t>(index.Files.size()));
  if (!RemoveDeadRecords(index.Files, *progress, cancelled)) return;
  progress->SetCaption(CaptionDeadLinksZips);
  progress->SetMax(static_cast<std::int64_t>(index.Zips.size()));
  RemoveDeadRecords(index.Zips, *progress, cancelled);
}

namespace {

// One pass of the exclusive index over `list`. For each path the record that comes
// up first holds the field; a later one of the same path with a stamp at least as
// great replaces it, one with a smaller stamp goes. After a Cancel at record i the
// records before i have done their comparisons, which reach past i: a holder from
// before i still removes the later records with smaller stamps until one at least
// as great meets it, which then stays untouched, as does everything after.
template <typename TRecord>
bool ExclusivePass(std::vector<std::unique_ptr<TRecord>>& list, std::vector<bool>& removed,
                   TProgress& progress, const bool& cancelled, std::int64_t offset) {
  struct THolder {
    std::size_t Place;
    bool Compares;  // false once its comparisons can no longer run
  };
  std::unordered_map<std::string_view, THolder> holders;
  holders.reserve(list.size());
  bool stopped = false;
  for (std::size_t k = 0; k < list.size(); ++k) {
    TRecord& record = *list[k];
    auto [entry, first] = holders.try_emplace(record.FileName, THolder{k, !stopped});
    if (!first) {
      THolder& holder = entry->second;
      if (holder.Compares) {
        if (list[holder.Place]->FileAge <= record.FileAge) {
          removed[holder.Place] = true;
          holder = THolder{k, !stopped};
        } else {
          removed[k] = true;
          continue;  // an empty place: passed over
        }
      }
    }
    if (stopped || static_cast<long>(k) % CleanupCheckpoint != 0) continue;
    progress.SetPosition(static_cast<std::int64_t>(k) + offset);
    progress.SetAction(record.FileName);
    FrontEnd().ProcessMessages();
    if (cancelled) {
      stopped = true;
      entry->second.Compares = false;  // record k itself never came to compare
    }
  }
  return !stopped;
}

}  // namespace

void MakeExclusive(TCifIndex& index) {
  bool cancelled = false;
  const auto fileCount = static_cast<std::int64_t>(index.Files.size());
  std::unique_ptr<TProgress> progress =
      ShowProgress(&cancelled, nullptr, CaptionExclusiveCifs,
                   fileCount + static_cast<std::int64_t>(index.Zips.size()));
  std::vector<bool> removedFiles(index.Files.size(), false);
  std::vector<bool> removedZips(index.Zips.size(), false);
  if (ExclusivePass(index.Files, removedFiles, *progress, cancelled, 0)) {
    progress->SetCaption(CaptionExclusiveZips);
    ExclusivePass(index.Zips, removedZips, *progress, cancelled, fileCount);
  }
  RemoveMarked(index.Files, removedFiles);
  RemoveMarked(index.Zips, removedZips);
}

}  // namespace karven
