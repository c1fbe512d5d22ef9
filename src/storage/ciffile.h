// The cell index: records of structure files and archives, the index file, the
// cell match and the cell query.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/cell.h"
#include "geometry/lattice_setting.h"
#include "platform/frontend.h"

namespace karven {

class TIniStream;
class TZipFile;
class TZipShell;

// Smallest stored sizes, used to reject counts that the bytes left cannot hold.
inline constexpr std::int64_t MinFileRecordSize = 4 + 4 + 12 * 8 + 2;        // empty name: 106
inline constexpr std::int64_t MinIndexBlockSize = 8 + 4 + 4;                 // no records: 16
inline constexpr std::int64_t MinZipRecordSize = 4 + 4 + MinIndexBlockSize;  // 24

enum class TIndexLoad {
  Read,       // read whole
  Damaged,    // read as far as the damage it met: the records read whole are kept
  Missing,    // no file at the path
  Unreadable  // there, but it could not be opened or read
};

// The primitive volume of a record's lattice (Å³), kept with the record so that the
// search in other settings passes over most records with one comparison, and the
// lattice's successive minima (Å), for the records that pass it. They belong to the
// cell they were worked out from, named by Key: a record whose cell has changed
// since works them out anew. Nothing of it is stored in the index file.
struct TVolumeCache {
  std::uint64_t Key = 0;  // 0: never worked out
  float Volume = 0;       // NaN for a cell that describes no lattice
  // Worked out by the first search whose volume window holds the record, since most
  // records never need them: negative until then; 0 where no bound is known.
  float Minima[3] = {-1, -1, -1};
};

// The record of one structure file, plain or inside an archive.
class TCifFile {
 public:
  explicit TCifFile(TZipFile* zip = nullptr) : Zip(zip) {}

  // A member keeps its name as given; a plain file stores its path key.
  void SetPath(const std::string& path);
  // Reduces the cell into its Niggli values. A reduction that fails has shown its
  // box and left the values it reached; the record is kept either way.
  bool ComputeNiggli();

  void Write(TIniStream& stream) const;
  // Reads one record and works out its primitive volume, which every search in other
  // settings needs, while the record is at hand.
  void Read(TIniStream& stream);

  // The primitive volume of the record's lattice (Å³), from the cache.
  float PrimitiveVolume() const;
  // The successive minima of the record's lattice (Å), from the cache, each at most
  // the true one: 0 where none is known.
  const float* LatticeMinima() const;

  std::string FileName;      // path key of a plain file; a member's name inside its archive
  std::int32_t FileAge = 0;  // packed DOS date and time

 private:
  // Beside the cell, so that the search reads both from the same cache line.
  mutable TVolumeCache FVolume;

 public:
  TCell Cell;
  TZipFile* Zip = nullptr;  // the archive holding the file (not owned), or none
};

// The hits of a query: records of an index, not owned, valid until it is emptied.
using TCifHits = std::vector<TCifFile*>;

// A record that only the search in other settings found, and the setting that fits.
struct TSettingHit {
  TCifFile* Record;  // not owned
  TSettingMatch Match;
};
using TSettingHits = std::vector<TSettingHit>;

class TCifIndex {
 public:
  // `shell` is handed to the archive records that Read creates; `owner` is the
  // archive whose member index this is.
  explicit TCifIndex(TZipShell* shell = nullptr, TZipFile* owner = nullptr)
      : Owner(owner), Shell(shell) {}
  ~TCifIndex();
  TCifIndex(const TCifIndex&) = delete;
  TCifIndex& operator=(const TCifIndex&) = delete;
  // Records live on the heap, so their pointers stay valid when the index moves.
  TCifIndex(TCifIndex&&) = default;

  // Frees every record; LastUpdate stays.
  void Clear();

  void Write(TIniStream& stream) const;
  // The same, calling `written` after each record of the index itself (an archive
  // record with its members) and once more, with `last` set, at the end: the caller
  // may take the bytes out of the stream meanwhile.
  void Write(TIniStream& stream, const std::function<void(bool last)>& written) const;
  // One index block; without Append the index is emptied first. Counts that the
  // data cannot hold stop the read as corrupt data, keeping what was read.
  void Read(TIniStream& stream);
  void Save(const std::string& path) const;  // EFileCreateError
  // Reads an index file, adding to the records when `append` is set. A file that
  // cannot be read leaves the index as it was and is not reported; the result says
  // whether it was missing, there but unreadable, or damaged, so that no caller saves
  // over it unkept.
  TIndexLoad Load(const std::string& path, bool append);

  // Appends the records whose cell matches `query` (Niggli values computed) within
  // `deviation` to `hits`: file records first, then archive by archive. Not nested,
  // it shows a progress window that disables `window` and whose Cancel ends the
  // query with the hits found so far.
  void FindCells(const TCell& query, double deviation, TCifHits& hits, bool nested,
                 TWindowHandle window = nullptr);
  // The same query, and in the same walk a fifth test for each record that CellsMatch
  // turns down: some setting of its lattice fits the query's six values, as typed
  // with its lattice code, within the deviation (FindSetting). Those records go to
  // `added`, in the order of the walk; `hits` gets exactly what FindCells gives.
  void FindCellsInAnySetting(const TCell& query, double deviation, TCifHits& hits,
                             TSettingHits& added, bool nested, TWindowHandle window = nullptr);

  // Number of file records, members of archives included.
  std::int64_t RecordCount() const;

  std::vector<std::unique_ptr<TCifFile>> Files;
  std::vector<std::unique_ptr<TZipFile>> Zips;  // empty in a member index
  double LastUpdate = 0;                        // days since 30.12.1899
  bool Append = false;
  TZipFile* Owner = nullptr;   // not owned
  TZipShell* Shell = nullptr;  // not owned

 private:
  // Both queries: `setting` is none for the search by the four tests alone.
  void Find(const TCell& query, double deviation, const TSettingQuery* setting, TCifHits& hits,
            TSettingHits* added, bool nested, TWindowHandle window);
};

// The record of one ZIP archive and the index of its members.
class TZipFile {
 public:
  explicit TZipFile(TZipShell* shell) : Members(nullptr, this), Shell(shell) {}

  void Write(TIniStream& stream) const;
  void Read(TIniStream& stream);

  // Loading the members from the archive and extracting one are the indexing's
  // (indexing/records.h): this record only holds them.
  TCifIndex Members;
  std::int32_t FileAge = 0;
  std::string FileName;  // path key of the archive
  TZipShell* Shell;      // the shell of every archive record of the index, not owned
};

// True when the record's cell `r` matches the query cell `q` within the relative
// deviation `d`: directly, in one of the two cyclic settings, or by the Niggli cells.
bool CellsMatch(const TCell& r, const TCell& q, double d);

// Which of the four tests of CellsMatch passes first, in the order it tries them.
enum class TCellMatchKind { None, Direct, Cyclic, Reduced };
// The same tests as CellsMatch, telling which one matched: None exactly when
// CellsMatch is false.
TCellMatchKind CellMatchKind(const TCell& r, const TCell& q, double d);

// The fifth test, for a record that CellsMatch has turned down: true when some setting
// of the record's lattice fits the prepared query, which `match` then receives. The
// cached volume turns most records down before any other work, the cached minima
// most of the rest.
bool MatchesInSetting(const TCifFile& record, const TSettingQuery& query, TSettingMatch* match);

// The "File Name" text of a hit: the path, or for a member "name{archive}".
std::string HitFileName(const TCifFile& record);

// Captions of the query's two phases.
inline constexpr const char* CaptionSearchFiles = "Searching in CIF/INS Files...";
inline constexpr const char* CaptionSearchZips = "Searching in ZIP Files...";
// The query refreshes its progress and looks for Cancel every this many records.
inline constexpr std::int64_t FindCellsCheckpoint = 20;

}  // namespace karven
