// The connectivity index: the title and net of every structure the cell index knows,
// its file cindex.dat, its update from the cell index files, and its two searches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
inline constexpr const char* MsgConCannotProcessZip = MsgCannotProcessArchive;
inline constexpr const char* MsgTooManyAtoms = "Too many atoms for the connectivity index: ";
// The log line of a structure whose atoms met a bound of the bond search
// (MaxBondsPerAtom, MaxAtomsPerBondCube), followed by its name: no net is made of it.
inline constexpr const char* MsgTooManyBonds =
    "Too many atoms too close together for the connectivity index: ";
// Logged for a structure whose exact comparison ran out of steps; it is no hit.
inline constexpr const char* MsgExactGivenUp = "Exact comparison given up (too many steps): ";

// One indexed structure. Its texts view its index's text store, and its net lies in
// its index's node and neighbour arrays (TConIndex::NetOf), so that a million records
// loaded cost a few large allocations rather than several each.
class TConFile {
 public:
  std::int32_t NodeCount() const { return static_cast<std::int32_t>(FNodeCount); }
  // TNet::ElementBits of its net.
  std::uint64_t ElementBits() const { return FElementBits; }

  std::string_view Title;
  std::string_view FileName;  // path of a plain file; a member's name as listed
  TConZip* Zip = nullptr;     // the archive holding the member (not owned), or none
  std::int32_t FileAge = 0;   // the cell index's stamp; 0 for a member

 private:
  friend class TConIndex;
  std::uint32_t FNodeCount = 0;  // beside FileAge, so that no padding follows either
  std::uint64_t FNodeFirst = 0;  // its nodes in the index's node arrays
  // Where its neighbour lists start in the index's neighbour bytes, shifted left by
  // one; the low bit is set where each position takes two bytes.
  std::uint64_t FLinkFirst = 0;
  std::uint64_t FElementBits = 0;
};

// Hits of a search: records of an index, not owned.
using TConHits = std::vector<const TConFile*>;

// What a load keeps of each record.
enum class TConParts {
  All,   // texts and nets
  Texts  // titles and names: the nets are read and checked, not kept (a title search)
};

// Memory for the index's large arrays. Large blocks come from the system directly and,
// where it allows, in huge pages, so that filling a large index costs few page faults;
// small ones come from malloc. A block is freed and regrown with the size it was made for.
void* AllocateBlock(std::size_t bytes);
void* ReallocateBlock(void* block, std::size_t oldBytes, std::size_t newBytes);
void FreeBlock(void* block, std::size_t bytes) noexcept;

template <typename T>
struct TBlockAllocator {
  using value_type = T;
  TBlockAllocator() = default;
  template <typename U>
  TBlockAllocator(const TBlockAllocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(AllocateBlock(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { FreeBlock(block, count * sizeof(T)); }
  friend bool operator==(const TBlockAllocator&, const TBlockAllocator&) { return true; }
};

// A growing run of bytes whose new part is left unset, so that filling it takes one
// pass. It grows by ReallocateBlock, which moves a large block by remapping its pages
// rather than copying them.
class TConBytes {
 public:
  TConBytes() = default;
  ~TConBytes();
  TConBytes(const TConBytes&) = delete;
  TConBytes& operator=(const TConBytes&) = delete;
  // Room for `count` more bytes at the end, unset; valid until the next Append.
  std::uint8_t* Append(std::size_t count) {
    std::uint8_t* room = Room(count);
    FSize += count;
    return room;
  }
  // The end, with room for `count` bytes past it; the size stays. Valid until the
  // next Append or Room.
  std::uint8_t* Room(std::size_t count) {
    if (count > FCapacity - FSize) Grow(count);
    return FData + FSize;
  }
  // Takes `count` bytes of the room into the size.
  void Take(std::size_t count) { FSize += count; }
  void Shrink(std::size_t size) { FSize = std::min(FSize, size); }
  void Clear();
  const std::uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 private:
  void Grow(std::size_t count);

  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

// The bytes of the records' texts, in blocks that never move: a text's view stays
// valid while records are added.
class TConTexts {
 public:
  TConTexts() = default;
  ~TConTexts() { Clear(); }
  TConTexts(const TConTexts&) = delete;
  TConTexts& operator=(const TConTexts&) = delete;
  std::string_view Keep(std::string_view text);
  void Clear();

 private:
  std::vector<std::pair<char*, std::size_t>> FBlocks;  // start and size
  char* FFree = nullptr;
  std::size_t FLeft = 0;
  std::size_t FNextBlock = 256;
};

using TConFiles = std::vector<TConFile, TBlockAllocator<TConFile>>;

class TConIndex {
 public:
  explicit TConIndex(TConZip* owner = nullptr) : Owner(owner) {}
  TConIndex(const TConIndex&) = delete;
  TConIndex& operator=(const TConIndex&) = delete;

  void Clear();
  // Loads a file (EFileOpenError when it cannot be opened or read; EListIndexError
  // for a neighbour outside its net). False when the file met damage: the records
  // read whole are kept, and the file must not be saved over unkept. An index loaded
  // without its nets (TConParts::Texts) can be searched by title only, and neither
  // saved nor updated.
  // With TConParts::Texts, a `titlesHolding` other than "" keeps only the records
  // whose title holds it: all that a title search for it needs.
  bool Load(const std::string& path, TConParts parts = TConParts::All,
            std::string_view titlesHolding = {});
  // Saves atomically, padded to RecordSize bytes per structure (EFileCreateError).
  void Save(const std::string& path) const;
  void Write(TIniStream& stream) const;
  // The same, calling `written(false)` after each record of this index and of its
  // archives' members, and `written(true)` at the end, so that the bytes can be taken
  // away a piece at a time.
  void Write(TIniStream& stream, const std::function<void(bool last)>& written) const;
  // Clears, then reads one index block. Damage stops the read, keeping the records
  // read whole.
  void Read(TIniStream& stream, TConParts parts = TConParts::All,
            std::string_view titlesHolding = {});
  // Frees the nets of every record, archive members' too, and keeps the texts: what
  // naming the hits of a search needs. Afterwards the index is as one loaded without
  // its nets (TConParts::Texts).
  void DropNets();
  // File records plus the members of every archive.
  std::int32_t Count() const;
  bool NetsKept() const { return !FNetsLeftOut; }

  // Appends a record (its Zip is the index's Owner) and returns it; references to
  // other records stay valid only until the next one is added.
  TConFile& Add(std::string_view title, std::string_view fileName, std::int32_t fileAge,
                const TNet& net);
  // Gives `file`, a record of this index, the net `net`.
  void SetNet(TConFile& file, const TNet& net);
  // The net of `file`, a record of this index, into `net` (its memory reused).
  void NetOf(const TConFile& file, TNet& net) const;
  TNet NetOf(const TConFile& file) const;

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

  TConFiles Files;
  std::vector<std::unique_ptr<TConZip>> Zips;  // empty in a member index
  TConZip* Owner = nullptr;                    // not owned

 private:
  // The walk both searches share: every record for which `matches(index, record)`
  // holds goes to `hits`, file records first, then archive by archive.
  template <typename TMatches>
  void Search(const TMatches& matches, std::int64_t fileStep, bool nested, TConHits& hits,
              TWindowHandle window) const;
  // What the test of one record in a structure search gave.
  enum class TRecordTest : std::uint8_t { No, Yes, GaveUp };
  // The walk of both structure searches, in the order and with the progress window
  // of Search; `makeTester()` gives each thread its own test of a record.
  template <typename TMakeTester>
  void SearchNets(const TMakeTester& makeTester, bool nested, TConHits& hits,
                  TWindowHandle window) const;
  // One file record from `bytes`, the stream's held bytes at its position (`left` of
  // the data remain there); see conindex.cpp.
  enum class TParsed { Done, NeedMore, Slow };
  TParsed ParseFileRecord(std::string_view bytes, std::int64_t left, bool nets, std::size_t& used);
  void ReadFileRecordSlowly(TIniStream& stream, bool nets);
  void AppendNet(TConFile& file, const TNet& net);
  // The number of neighbours of node `node` of `file`'s net.
  std::uint32_t DegreeOf(const TConFile& file, std::size_t node) const;
  void RefuseWithoutNets() const;

  // Per node of every net: its element and its number of neighbours (255: the number
  // is in FWideDegrees, by the node's position here). The neighbours, node positions
  // in their net, lie net after net in FLinkBytes, one byte each for a net whose
  // positions all fit in one, two bytes (little-endian) for the others.
  TConBytes FElements;
  TConBytes FDegrees;
  TConBytes FLinkBytes;
  std::unordered_map<std::uint64_t, std::uint32_t> FWideDegrees;
  TConTexts FTexts;
  bool FNetsLeftOut = false;
  std::string FTitlesHolding;  // of a load without nets: the text the titles kept hold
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
