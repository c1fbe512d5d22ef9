// The cell index: reading and writing index files, the cell match and the query.
#include "storage/ciffile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "geometry/niggli.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "storage/stream.h"

namespace karven {

// --- TCifFile -----------------------------------------------------------------

void TCifFile::SetPath(const std::string& path) { FileName = Zip ? path : PathKey(path); }

bool TCifFile::ComputeNiggli() {
  // The record keeps whatever the reduction reached: a failure has been shown
  // already, and a record with a primitive cell still serves the direct match.
  ReduceCell(Cell);
  return true;
}

// The lattice code is stored last although it sits between the two groups in memory.
void TCifFile::Write(TIniStream& stream) const {
  stream.WriteString(FileName);
  // The age, the twelve values and the lattice code go in as one block: an index of a
  // million records is saved by every update.
  char fixed[sizeof FileAge + 12 * sizeof(double) + sizeof Cell.lattice];
  char* at = fixed;
  const auto put = [&at](const auto& value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
  };
  put(FileAge);
  for (double value : {Cell.a, Cell.b, Cell.c, Cell.alpha, Cell.beta, Cell.gamma, Cell.na, Cell.nb,
                       Cell.nc, Cell.nalpha, Cell.nbeta, Cell.ngamma})
    put(value);
  put(Cell.lattice);
  stream.WriteBytes(fixed, sizeof fixed);
}

void TCifFile::Read(TIniStream& stream) {
  // Names keep their case: on Linux another case names another file.
  stream.ReadString(FileName);
  stream.ReadInt(FileAge);
  for (double* value : {&Cell.a, &Cell.b, &Cell.c, &Cell.alpha, &Cell.beta, &Cell.gamma, &Cell.na,
                        &Cell.nb, &Cell.nc, &Cell.nalpha, &Cell.nbeta, &Cell.ngamma})
    stream.ReadDouble(*value);
  stream.ReadShort(Cell.lattice);
  PrimitiveVolume();
}

namespace {

// A name for the seven values that the primitive volume depends on, never 0: the
// bits of the six values, each turned by its own amount, and the lattice code,
// combined by exclusive or and mixed by one multiplication. Turning and the odd
// multiplier are both one to one, so a change of any single value always changes the
// name; changes of several collide with a chance of 1 in 2^63. Cheap enough to check
// for every record of every search (a few independent operations).
std::uint64_t CellKey(const TCell& cell) {
  const double values[6] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
  std::uint64_t key = static_cast<std::uint16_t>(cell.lattice);
  for (int k = 0; k < 6; ++k) {
    std::uint64_t bits;
    std::memcpy(&bits, &values[k], sizeof bits);
    key ^= std::rotl(bits, 11 * k);
  }
  key *= 0x9E3779B97F4A7C15u;
  return key == 0 ? 1 : key;  // 0 stays "never worked out"
}

}  // namespace

float TCifFile::PrimitiveVolume() const {
  const std::uint64_t key = CellKey(Cell);
  if (FVolume.Key != key) {
    FVolume.Key = key;
    // A volume beyond the range of floats (edges of some 10^12 Å) is kept as infinity,
    // which the search takes as unknown; converting it would be undefined.
    const double volume = karven::PrimitiveVolume(Cell);
    FVolume.Volume = volume > std::numeric_limits<float>::max()
                         ? std::numeric_limits<float>::infinity()
                         : static_cast<float>(volume);
    FVolume.Minima[0] = -1;
  }
  return FVolume.Volume;
}

const float* TCifFile::LatticeMinima() const {
  PrimitiveVolume();  // the cache is this cell's
  if (FVolume.Minima[0] < 0) {
    double minima[3] = {0, 0, 0};
    if (!karven::LatticeMinima(Cell, minima)) minima[0] = minima[1] = minima[2] = 0;
    // Rounded down to floats, so that each stays at most the true minimum; lengths
    // beyond the floats' range (edges of 1e100 Å pass as a cell) become the largest.
    for (int k = 0; k < 3; ++k) {
      float rounded = static_cast<float>(std::min(minima[k], double{FLT_MAX}));
      if (rounded > minima[k]) rounded = std::nextafter(rounded, 0.0f);
      FVolume.Minima[k] = rounded;
    }
  }
  return FVolume.Minima;
}

// --- TZipFile -----------------------------------------------------------------

void TZipFile::Write(TIniStream& stream) const {
  // In an archive record the age comes before the name.
  stream.WriteInt(FileAge);
  stream.WriteString(FileName);
  Members.Write(stream);
}

void TZipFile::Read(TIniStream& stream) {
  stream.ReadInt(FileAge);
  stream.ReadString(FileName);
  Members.Append = false;
  Members.Read(stream);
}

// --- TCifIndex ----------------------------------------------------------------

TCifIndex::~TCifIndex() { Clear(); }

void TCifIndex::Clear() {
  Files.clear();
  Zips.clear();
}

void TCifIndex::Write(TIniStream& stream) const {
  Write(stream, [](bool) {});
}

void TCifIndex::Write(TIniStream& stream, const std::function<void(bool last)>& written) const {
  stream.WriteDouble(LastUpdate);
  stream.WriteInt(static_cast<std::int32_t>(Files.size()));
  for (const auto& file : Files) {
    file->Write(stream);
    written(false);
  }
  stream.WriteInt(static_cast<std::int32_t>(Zips.size()));
  for (const auto& zip : Zips) {
    zip->Write(stream);
    written(false);
  }
  written(true);
}

namespace {

// Reads a count and that many records made by `make`, each at least `minSize`
// bytes, into `list`. A count the bytes left cannot hold, or data that run out
// before the next record, are corrupt: the records read whole are kept and reading
// ends. A record the damage broke into is left out, so that an update reads its
// file (or its archive's members) again instead of trusting its age.
template <typename TRecord, typename TMake>
void ReadRecords(TIniStream& stream, std::vector<std::unique_ptr<TRecord>>& list,
                 std::int64_t minSize, bool allowed, TMake make) {
  std::int32_t count = 0;
  stream.ReadInt(count);
  if (count == 0) return;
  if (!allowed || !stream.CountFits(count, minSize)) {
    stream.MarkCorrupt();
    return;
  }
  list.reserve(list.size() + TIniStream::ReserveFor(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // A record whose names ran long may have used up the bytes the count allowed for.
    if (!stream.CountFits(1, minSize)) {
      stream.MarkCorrupt();
      return;
    }
    std::unique_ptr<TRecord> record = make();
    record->Read(stream);
    if (stream.Damaged()) return;
    // Every record is saved with its name: a nameless one is a run of zeros.
    if (record->FileName.empty()) {
      stream.MarkCorrupt();
      return;
    }
    list.push_back(std::move(record));
  }
}

}  // namespace

void TCifIndex::Read(TIniStream& stream) {
  if (!Append) Clear();
  stream.ReadDouble(LastUpdate);
  ReadRecords(stream, Files, MinFileRecordSize, true,
              [this] { return std::make_unique<TCifFile>(Owner); });
  if (stream.Damaged()) return;
  // A member index never holds archives: such a count is corrupt data, not a
  // nesting as deep as the file is long.
  ReadRecords(stream, Zips, MinZipRecordSize, Owner == nullptr,
              [this] { return std::make_unique<TZipFile>(Shell); });
}

void TCifIndex::Save(const std::string& path) const {
  // The bytes go to the file a piece at a time, so that an index of a million records
  // is never in memory twice. An update that found every file as it was changes only
  // the time at the head of the file: the save then writes those bytes in place,
  // sparing a copy, flush and rename of the whole index.
  constexpr std::size_t Piece = 1 << 20;  // bytes
  TStreamedSave save(path, sizeof LastUpdate);
  TIniStream stream;
  stream.Reserve(Piece + MinFileRecordSize + PATH_MAX);
  Write(stream, [&](bool last) {
    if (!last && stream.Size() < static_cast<std::int64_t>(Piece)) return;
    save.Write(stream.Bytes());
    stream.SetSize(0);
  });
  save.Finish();
}

TIndexLoad TCifIndex::Load(const std::string& path, bool append) {
  Append = append;
  try {
    // Read through a window rather than whole: an index of a million records is
    // then never in memory twice.
    TIniStream stream;
    stream.OpenForReading(path);
    Read(stream);
    return stream.Damaged() ? TIndexLoad::Damaged : TIndexLoad::Read;
  } catch (const EPlatformError&) {
    // A missing or unreadable index file is not reported: the search goes on with
    // the records it has.
    Append = false;
  } catch (const std::bad_alloc&) {
    // The records read so far are freed again; the file is named, and counts as
    // unreadable, so that nothing is saved over it.
    Clear();
    Append = false;
    ShowError(MsgNotEnoughMemory + path);
    return TIndexLoad::Unreadable;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT ? TIndexLoad::Missing
                                                             : TIndexLoad::Unreadable;
}

std::int64_t TCifIndex::RecordCount() const {
  std::int64_t count = static_cast<std::int64_t>(Files.size());
  for (const auto& zip : Zips) count += zip->Members.RecordCount();
  return count;
}

void TCifIndex::FindCells(const TCell& query, double deviation, TCifHits& hits, bool nested,
                          TWindowHandle window) {
  Find(query, deviation, nullptr, hits, nullptr, nested, window);
}

void TCifIndex::FindCellsInAnySetting(const TCell& query, double deviation, TCifHits& hits,
                                      TSettingHits& added, bool nested, TWindowHandle window) {
  // A query that describes no cell gives no added hits; the four tests still run.
  TSettingQuery setting;
  const bool prepared = PrepareSettingQuery(query, deviation, setting);
  Find(query, deviation, prepared ? &setting : nullptr, hits, &added, nested, window);
}

void TCifIndex::Find(const TCell& query, double deviation, const TSettingQuery* setting,
                     TCifHits& hits, TSettingHits* added, bool nested, TWindowHandle window) {
  // The four tests first; only a record they turn down can be an added hit.
  TSettingMatch match;
  const auto test = [&](TCifFile& file) {
    if (CellsMatch(file.Cell, query, deviation))
      hits.push_back(&file);
    else if (setting && MatchesInSetting(file, *setting, &match))
      added->push_back({&file, match});
  };

  if (nested) {
    for (const auto& file : Files) test(*file);
    for (const auto& zip : Zips)
      zip->Members.Find(query, deviation, setting, hits, added, true, nullptr);
    return;
  }

  bool cancelled = false;
  std::unique_ptr<TProgress> progress = OpenProgress(&cancelled, window, CaptionSearchFiles);
  const auto fileCount = static_cast<std::int64_t>(Files.size());
  progress->SetMax(fileCount + static_cast<std::int64_t>(Zips.size()));

  for (std::int64_t i = 0; i < fileCount; ++i) {
    TCifFile& file = *Files[static_cast<std::size_t>(i)];
    test(file);
    progress->SetAction(file.FileName);
    if (i % FindCellsCheckpoint == 0) {
      progress->SetPosition(i);
      FrontEnd().ProcessMessages();
      if (cancelled) return;  // archives are not searched
    }
  }

  progress->SetCaption(CaptionSearchZips);
  for (std::size_t j = 0; j < Zips.size(); ++j) {
    TZipFile& zip = *Zips[j];
    zip.Members.Find(query, deviation, setting, hits, added, true, nullptr);
    progress->SetAction(zip.FileName);
    if (static_cast<std::int64_t>(j) % FindCellsCheckpoint == 0) {
      progress->SetPosition(fileCount + static_cast<std::int64_t>(j));
      FrontEnd().ProcessMessages();
      if (cancelled) return;
    }
  }
}

// --- matching -----------------------------------------------------------------

namespace {

// x lies within the relative deviation around the query value y. Written as two
// inclusive comparisons so that NaN fits nothing: a query or a record without a
// cell must not match the whole index.
struct TFits {
  double lo, hi;
  bool operator()(double x, double y) const { return lo * y <= x && x <= hi * y; }
};

}  // namespace

bool CellsMatch(const TCell& r, const TCell& q, double d) {
  const TFits fits{1 - d, 1 + d};
  // The raw cell directly, then in its two cyclic settings.
  if (fits(r.a, q.a) && fits(r.b, q.b) && fits(r.c, q.c) && fits(r.alpha, q.alpha) &&
      fits(r.beta, q.beta) && fits(r.gamma, q.gamma))
    return true;
  if (fits(r.b, q.a) && fits(r.c, q.b) && fits(r.a, q.c) && fits(r.beta, q.alpha) &&
      fits(r.gamma, q.beta) && fits(r.alpha, q.gamma))
    return true;
  if (fits(r.c, q.a) && fits(r.a, q.b) && fits(r.b, q.c) && fits(r.gamma, q.alpha) &&
      fits(r.alpha, q.beta) && fits(r.beta, q.gamma))
    return true;
  // The reduced cells, first relative to the record's value, then to the query's.
  const double record[6] = {r.na, r.nb, r.nc, r.nalpha, r.nbeta, r.ngamma};
  const double wanted[6] = {q.na, q.nb, q.nc, q.nalpha, q.nbeta, q.ngamma};
  for (int k = 0; k < 6; ++k)
    if (std::fabs((record[k] - wanted[k]) / record[k]) > d) return false;
  for (int k = 0; k < 6; ++k)
    if (!fits(record[k], wanted[k])) return false;
  return true;
}

TCellMatchKind CellMatchKind(const TCell& r, const TCell& q, double d) {
  const TFits fits{1 - d, 1 + d};
  if (fits(r.a, q.a) && fits(r.b, q.b) && fits(r.c, q.c) && fits(r.alpha, q.alpha) &&
      fits(r.beta, q.beta) && fits(r.gamma, q.gamma))
    return TCellMatchKind::Direct;
  if ((fits(r.b, q.a) && fits(r.c, q.b) && fits(r.a, q.c) && fits(r.beta, q.alpha) &&
       fits(r.gamma, q.beta) && fits(r.alpha, q.gamma)) ||
      (fits(r.c, q.a) && fits(r.a, q.b) && fits(r.b, q.c) && fits(r.gamma, q.alpha) &&
       fits(r.alpha, q.beta) && fits(r.beta, q.gamma)))
    return TCellMatchKind::Cyclic;
  const double record[6] = {r.na, r.nb, r.nc, r.nalpha, r.nbeta, r.ngamma};
  const double wanted[6] = {q.na, q.nb, q.nc, q.nalpha, q.nbeta, q.ngamma};
  for (int k = 0; k < 6; ++k)
    if (std::fabs((record[k] - wanted[k]) / record[k]) > d) return TCellMatchKind::None;
  for (int k = 0; k < 6; ++k)
    if (!fits(record[k], wanted[k])) return TCellMatchKind::None;
  return TCellMatchKind::Reduced;
}

bool MatchesInSetting(const TCifFile& record, const TSettingQuery& query, TSettingMatch* match) {
  // The cached volume is a float: its rounding (1 part in 2^24) is allowed for, so
  // that the cheap test never turns down a lattice that FindSetting would accept.
  constexpr double FloatSlack = 1e-6;
  const double volume = record.PrimitiveVolume();
  if (!std::isinf(volume) &&
      !(volume >= query.VolumeLo * (1 - FloatSlack) && volume <= query.VolumeHi * (1 + FloatSlack)))
    return false;
  // The three edges of a fitting setting are independent lattice vectors no longer
  // than the query's longest fitting edges, so sorted by length each is at least the
  // lattice's minimum of that rank and at most the query's bound of that rank. The
  // slack covers the rounding of the lengths that FindSetting works out.
  const float* minima = record.LatticeMinima();
  for (int k = 0; k < 3; ++k)
    if (minima[k] * (1 - FloatSlack) > query.MinimaHi[k]) return false;
  return FindSetting(record.Cell, query, match);
}

std::string HitFileName(const TCifFile& record) {
  if (!record.Zip) return record.FileName;
  return record.FileName + "{" + record.Zip->FileName + "}";
}

}  // namespace karven
