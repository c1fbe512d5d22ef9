// The connectivity index: the title and net of every structure the cell index knows,
// its file cindex.dat, its update from the cell index files, and its two searches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connectivity/net.h"
#include "indexing/zips.h"
#include "platform/frontend.h"

namespace karven {

class TCifFile;
class TConFailures;
class TIniStream;
class TMolecule;
class TZipFile;
class TConZip;
struct TConInfo;
struct TUpdateCounts;

// Bytes reserved per structure when cindex.dat is written; the rest of each slot is
// filler without meaning.
inline constexpr std::int64_t RecordSize = 820;
// Smallest stored sizes, used to reject counts that the bytes left cannot hold.
inline constexpr std::int64_t MinConFileRecordSize = 4 + 4 + 4 + 4;  // empty texts and net: 16
inline constexpr std::int64_t MinConIndexBlockSize = 4 + 4;          // no records: 8
inline constexpr std::int64_t MinConZipRecordSize = 4 + 4 + MinConIndexBlockSize;  // 16

// Progress captions and log lines (the first two captions keep their spelling).
inline constexpr const char* CaptionUpdateConFiles = "Updating information CIF/INS Files...";
inline constexpr const char* CaptionUpdateConZips = "Updating information ZIP Files...";
inline constexpr const char* CaptionSearchConFiles = "Seacrhing CIF/INS Files...";
inline constexpr const char* CaptionSearchConZips = "Seacrhing ZIP Files...";
inline constexpr const char* MsgCannotLoad = "Cannot load: ";
inline constexpr const char* MsgConCannotProcessZip = "Cannot process ZIP: ";
inline constexpr const char* MsgTooManyAtoms = "Too many atoms for the connectivity index: ";
// The log line of a structure whose atoms met a bound of the bond search
// (MaxBondsPerAtom, MaxAtomsPerBondCube), followed by its name: no net is made of it.
inline constexpr const char* MsgTooManyBonds =
    "Too many atoms too close together for the connectivity index: ";
// Logged for a structure whose exact comparison ran out of steps; it is no hit.
inline constexpr const char* MsgExactGivenUp = "Exact comparison given up (too many steps): ";

// One indexed structure.
class TConFile {
 public:
  std::string Title;
  std::string FileName;      // path of a plain file; a member's name as listed
  std::int32_t FileAge = 0;  // the cell index's stamp; 0 for a member
  TNet Net;
  TConZip* Zip = nullptr;  // the archive holding the member (not owned), or none
};

// Hits of a search: records of an index, not owned.
using TConHits = std::vector<TConFile*>;

class TConIndex {
 public:
  explicit TConIndex(TConZip* owner = nullptr) : Owner(owner) {}
  TConIndex(const TConIndex&) = delete;
  TConIndex& operator=(const TConIndex&) = delete;

  void Clear();
  // Loads a file (EFileOpenError when it cannot be opened or read; EListIndexError
  // for a neighbour outside its net). False when the file met damage: the records
  // read whole are kept, and the file must not be saved over unkept.
  bool Load(const std::string& path);
  // Saves atomically, padded to RecordSize bytes per structure (EFileCreateError).
  void Save(const std::string& path) const;
  void Write(TIniStream& stream) const;
  // Clears, then reads one index block. Damage stops the read, keeping the records
  // read whole.
  void Read(TIniStream& stream);
  // File records plus the members of every archive.
  std::int32_t Count() const;

  // Brings the index up to date from the cell index files `indexFiles`, reading each
  // new or changed structure into the scratch `molecule`. Archive members are
  // extracted through `shell`. A progress window disables `window`; Cancel ends the
  // update early with what was done. False when it was cancelled. `thoroughCif`: a
  // CIF of which the line reader makes nothing is read by the full CIF parser. Defined in
  // connectivity/conindex_update.cpp with the archive and structure reading it drives,
  // which this file's storing and searching do not need.
  // With `failures`, a plain file that could not be read before and has not changed
  // since is passed over, counted in one log line (and each named in one with
  // `listLeftOut`), and every file that fails is remembered there. `changed`, when
  // given, is set to whether any record was added or changed.
  // `counts`, when given, receives what the update did with each structure (a plain
  // file or an archive): added, changed (read again), skipped (a remembered failure or a
  // file gone), unreadable (its record, if any, left or stamped with what was read),
  // unchanged, and the messages about single structures logged; it removes nothing.
  bool Update(const std::vector<std::string>& indexFiles, TMolecule& molecule, TZipShell& shell,
              TWindowHandle window = nullptr, bool thoroughCif = true,
              TConFailures* failures = nullptr, bool listLeftOut = false, bool* changed = nullptr,
              TUpdateCounts* counts = nullptr);

  // Appends every record whose net holds the query to `hits`. `queryInfo` is the
  // query's prepared record, or nullptr to prepare one here. Not nested, a progress
  // window shows (disabling `window`) whose Cancel ends the search with the hits so far.
  void SearchStructure(const TConInfo* queryInfo, TNet& queryNet, bool nested, TConHits& hits,
                       TWindowHandle window = nullptr);
  // Appends every record whose net holds the query's net as a subgraph to `hits`
  // (TSubgraphMatcher), in the same order and with the same progress window as
  // SearchStructure. A structure whose comparison runs out of steps is logged with
  // MsgExactGivenUp and its name, and is no hit.
  void SearchStructureExact(const TNet& queryNet, bool nested, TConHits& hits,
                            TWindowHandle window = nullptr);
  // Appends every record whose title holds `text` (byte for byte) to `hits`.
  void SearchTitle(const std::string& text, TConHits& hits, bool nested,
                   TWindowHandle window = nullptr);

  std::vector<std::unique_ptr<TConFile>> Files;
  std::vector<std::unique_ptr<TConZip>> Zips;  // empty in a member index
  TConZip* Owner = nullptr;                    // not owned

 private:
  // The walk both searches share: every record for which `matches` holds goes to
  // `hits`, file records first, then archive by archive.
  template <typename TMatches>
  void Search(const TMatches& matches, std::int64_t fileStep, bool nested, TConHits& hits,
              TWindowHandle window);
};

// One archive and the records of its members.
class TConZip {
 public:
  TConZip() : Members(this) {}
  void Clear();
  // Rebuilds the member records from the cell index's record `zip` of the same
  // archive: lists the archive, extracts its INS and CIF members (and RES members when
  // the cell index holds some of this archive) and reads them. Part of the update
  // (connectivity/conindex_update.cpp).
  TArchiveRead ReadMembers(TZipFile& zip, TMolecule& molecule, TZipShell& shell,
                           bool thoroughCif = true);

  TConIndex Members;
  std::int32_t FileAge = 0;
  std::string FileName;  // path of the archive as the cell index holds it

 private:
  // No members, and the name and stamp of the cell index's record.
  void TakeArchive(const TZipFile& zip);
};

// How reading one structure for the index went.
enum class TConRead {
  Read,        // the reader returned a result: the net may be built
  ReaderZero,  // the reader returned 0 ("Cannot load: " logged); the molecule holds what it left
  Failed,      // the reader raised an error ("Cannot load: " logged)
  TooLarge     // more atoms than a stored net can hold, or too many too close (logged)
};

// Reads the structure at `path` into `molecule` with the reader of its extension
// (.ins and .res, or .cif, with the full CIF parser where the line reader makes
// nothing of it when `thoroughCif`); `name` is what the log lines call it.
TConRead ReadConStructure(const std::string& path, const std::string& name, TMolecule& molecule,
                          bool thoroughCif = true);

// The result list's "File Name" text of a hit: the name, or for a member "name{archive}".
std::string ConHitFileName(const TConFile& record);

}  // namespace karven
