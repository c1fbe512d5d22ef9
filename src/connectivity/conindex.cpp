// The connectivity index: its records, cindex.dat, and the two searches.
#include "connectivity/conindex.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "connectivity/matcher.h"
#include "connectivity/subgraph.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "storage/stream.h"

namespace karven {

// --- Records and the file ------------------------------------------------------

namespace {

// The largest text block; a longer text gets a block of its own size.
constexpr std::size_t MaxTextBlock = std::size_t{8} << 20;

// Smallest stored sizes of a net's parts, used to reject counts the bytes left cannot hold.
constexpr std::int64_t StoredNodeSize = 2 + 1 + 4;  // number, element, neighbour count
constexpr std::int64_t StoredNeighbourSize = 2;

// Nets of up to this many nodes, whose positions fit in a byte, keep one byte per
// neighbour.
constexpr std::size_t NarrowNetNodes = 256;
// The degree byte that sends to FWideDegrees.
constexpr std::uint32_t WideDegree = 255;

std::int32_t Int32At(const char* bytes) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes, 4);
  return value;
}

}  // namespace

namespace {

// Blocks from this size on are mapped from the system, so that they grow by remapping
// rather than copying; from HugeBlock on in huge pages where the system has them, in
// 2 MB steps.
constexpr std::size_t LargeBlock = std::size_t{256} << 10;
constexpr std::size_t HugeBlock = std::size_t{4} << 20;
constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t SmallPage = std::size_t{4} << 10;

std::size_t MappedSize(std::size_t bytes) {
  const std::size_t step = bytes >= HugeBlock ? HugePage : SmallPage;
  return (bytes + step - 1) / step * step;
}

// A hint: where huge pages are not to be had, the block has small ones.
void HintHugePages(void* block, std::size_t bytes) {
  if (bytes >= HugeBlock) ::madvise(block, MappedSize(bytes), MADV_HUGEPAGE);
}

void* MapBlock(std::size_t bytes) {
  void* block = ::mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  HintHugePages(block, bytes);
  return block;
}

}  // namespace

void* AllocateBlock(std::size_t bytes) {
  if (bytes >= LargeBlock) return MapBlock(bytes);
  void* block = std::malloc(std::max<std::size_t>(bytes, 1));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* ReallocateBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
  if (block == nullptr) return AllocateBlock(newBytes);
  if (newBytes < LargeBlock) {
    void* grown = std::realloc(block, newBytes);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  if (oldBytes < LargeBlock) {
    void* mapped = MapBlock(newBytes);
    std::memcpy(mapped, block, oldBytes);
    std::free(block);
    return mapped;
  }
  void* moved = ::mremap(block, MappedSize(oldBytes), MappedSize(newBytes), MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  HintHugePages(moved, newBytes);
  return moved;
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes >= LargeBlock)
    ::munmap(block, MappedSize(bytes));
  else
    std::free(block);
}

std::string_view TConTexts::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > FLeft) {
    const std::size_t size = std::max(text.size(), FNextBlock);
    FBlocks.emplace_back(static_cast<char*>(AllocateBlock(size)), size);
    FFree = FBlocks.back().first;
    FLeft = size;
    FNextBlock = std::min(2 * FNextBlock, MaxTextBlock);
  }
  std::memcpy(FFree, text.data(), text.size());
  const std::string_view kept(FFree, text.size());
  FFree += text.size();
  FLeft -= text.size();
  return kept;
}

void TConTexts::Clear() {
  for (const auto& [block, size] : FBlocks) FreeBlock(block, size);
  FBlocks.clear();
  FFree = nullptr;
  FLeft = 0;
  FNextBlock = 256;
}

TConBytes::~TConBytes() { FreeBlock(FData, FCapacity); }

void TConBytes::Grow(std::size_t count) {
  const std::size_t capacity = std::max({FSize + count, 2 * FCapacity, std::size_t{4096}});
  FData = static_cast<std::uint8_t*>(ReallocateBlock(FData, FCapacity, capacity));
  FCapacity = capacity;
}

void TConBytes::Clear() {
  FreeBlock(FData, FCapacity);
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
}

void TConIndex::Clear() {
  Files.clear();
  Zips.clear();
  FElements.Clear();
  FDegrees.Clear();
  FLinkBytes.Clear();
  FWideDegrees.clear();
  FTexts.Clear();
  FNetsLeftOut = false;
}

void TConIndex::DropNets() {
  FElements.Clear();
  FDegrees.Clear();
  FLinkBytes.Clear();
  FWideDegrees = {};
  FNetsLeftOut = true;
  for (const auto& zip : Zips) zip->Members.DropNets();
}

void TConZip::Clear() {
  Members.Clear();
  FileName.clear();
  FileAge = 0;
}

std::int32_t TConIndex::Count() const {
  std::int64_t count = static_cast<std::int64_t>(Files.size());
  for (const auto& zip : Zips) count += zip->Members.Count();
  return static_cast<std::int32_t>(count);
}

void TConIndex::RefuseWithoutNets() const {
  if (FNetsLeftOut) throw std::logic_error("an index loaded without its nets cannot be used so");
}

void TConIndex::AppendNet(TConFile& file, const TNet& net) {
  const std::size_t count = net.Nodes.size();
  bool wide = count > NarrowNetNodes;
  for (std::uint32_t neighbour : net.Links) wide |= neighbour >= NarrowNetNodes;
  file.FNodeFirst = FElements.Size();
  file.FLinkFirst = FLinkBytes.Size() << 1 | (wide ? 1 : 0);
  file.FNodeCount = static_cast<std::uint32_t>(count);
  file.FElementBits = 0;
  std::uint8_t* elements = FElements.Append(count);
  std::uint8_t* degrees = FDegrees.Append(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TNetNode& node = net.Nodes[i];
    elements[i] = node.Element;
    file.FElementBits |= ElementBit(node.Element);
    degrees[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(node.Count, WideDegree));
    if (node.Count >= WideDegree) FWideDegrees[file.FNodeFirst + i] = node.Count;
    const std::span<const std::uint32_t> neighbours = net.Neighbours(node);
    std::uint8_t* out = FLinkBytes.Append(neighbours.size() * (wide ? 2 : 1));
    // The stored form holds 16-bit node numbers, as this does.
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
      const auto position = static_cast<std::uint16_t>(neighbours[k]);
      if (wide)
        std::memcpy(out + 2 * k, &position, 2);
      else
        out[k] = static_cast<std::uint8_t>(position);
    }
  }
}

TConFile& TConIndex::Add(std::string_view title, std::string_view fileName, std::int32_t fileAge,
                         const TNet& net) {
  RefuseWithoutNets();
  TConFile& file = Files.emplace_back();
  file.Title = FTexts.Keep(title);
  file.FileName = FTexts.Keep(fileName);
  file.FileAge = fileAge;
  file.Zip = Owner;
  AppendNet(file, net);
  return file;
}

void TConIndex::SetNet(TConFile& file, const TNet& net) {
  RefuseWithoutNets();
  // The old net's entries stay behind unused: a changed record is rare, and the
  // arrays are not rewritten for it.
  AppendNet(file, net);
}

std::uint32_t TConIndex::DegreeOf(const TConFile& file, std::size_t node) const {
  const std::uint8_t degree = FDegrees.Data()[file.FNodeFirst + node];
  return degree < WideDegree ? degree : FWideDegrees.at(file.FNodeFirst + node);
}

void TConIndex::NetOf(const TConFile& file, TNet& net) const {
  RefuseWithoutNets();
  const std::size_t count = file.FNodeCount;
  const std::uint8_t* elements = FElements.Data() + file.FNodeFirst;
  const std::uint8_t* degrees = FDegrees.Data() + file.FNodeFirst;
  net.Nodes.resize(count);
  std::uint32_t first = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TNetNode& node = net.Nodes[i];
    node.Depth = -1;
    node.Used = 0;
    node.Element = elements[i];
    node.First = first;
    node.Count = degrees[i] < WideDegree ? degrees[i] : DegreeOf(file, i);
    first += node.Count;
  }
  net.Links.resize(first);
  const std::uint8_t* stored = FLinkBytes.Data() + (file.FLinkFirst >> 1);
  if ((file.FLinkFirst & 1) != 0) {
    for (std::size_t k = 0; k < first; ++k) {
      std::uint16_t position = 0;
      std::memcpy(&position, stored + 2 * k, 2);
      net.Links[k] = position;
    }
  } else {
    for (std::size_t k = 0; k < first; ++k) net.Links[k] = stored[k];
  }
  net.ElementBits = file.FElementBits;
}

TNet TConIndex::NetOf(const TConFile& file) const {
  TNet net;
  NetOf(file, net);
  return net;
}

void TConIndex::Write(TIniStream& stream) const {
  Write(stream, [](bool) {});
}

void TConIndex::Write(TIniStream& stream, const std::function<void(bool last)>& written) const {
  RefuseWithoutNets();
  stream.WriteInt(static_cast<std::int32_t>(Files.size()));
  for (const TConFile& file : Files) {
    stream.WriteInt(file.FileAge);
    stream.WriteString(file.Title);
    stream.WriteString(file.FileName);
    // The stored net: node count, node entries (number and element), then every
    // node's neighbour count and neighbours.
    const auto count = static_cast<std::int32_t>(file.FNodeCount);
    stream.WriteInt(count);
    const std::uint8_t* elements = FElements.Data() + file.FNodeFirst;
    for (std::int32_t i = 0; i < count; ++i) {
      stream.WriteShort(static_cast<std::int16_t>(i));
      stream.WriteByte(elements[i]);
    }
    const bool wide = (file.FLinkFirst & 1) != 0;
    const std::uint8_t* links = FLinkBytes.Data() + (file.FLinkFirst >> 1);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint32_t degree = DegreeOf(file, static_cast<std::size_t>(i));
      stream.WriteInt(static_cast<std::int32_t>(degree));
      for (std::uint32_t k = 0; k < degree; ++k, links += wide ? 2 : 1) {
        std::uint16_t position = *links;
        if (wide) std::memcpy(&position, links, 2);
        stream.WriteShort(static_cast<std::int16_t>(position));
      }
    }
    written(false);
  }
  stream.WriteInt(static_cast<std::int32_t>(Zips.size()));
  for (const auto& zip : Zips) {
    stream.WriteString(zip->FileName);
    stream.WriteInt(zip->FileAge);
    zip->Members.Write(stream, [&](bool) { written(false); });
  }
  written(true);
}

namespace {

// How many of `count` records a load makes room for at once. A saved index gives every
// structure RecordSize bytes, so a count that the bytes left could hold that way is
// the count of a real file, and its records are never moved as the array grows. A
// larger count is a lie, and room beyond is made as records are read; the cap bounds
// what a sparse file of zeros can claim.
std::size_t RoomForRecords(std::int64_t count, std::int64_t bytesLeft) {
  constexpr std::int64_t MaxRoom = std::int64_t{1} << 21;
  if (count <= 0) return 0;
  return static_cast<std::size_t>(std::min({count, bytesLeft / RecordSize + 1, MaxRoom}));
}

// Reads a record count. A negative count, one the bytes left cannot hold, or any
// count where no records can be (archives inside an archive) is corrupt data.
std::int32_t ReadRecordCount(TIniStream& stream, std::int64_t minSize, bool allowed) {
  std::int32_t count = 0;
  stream.ReadInt(count);
  if (count == 0) return 0;
  if (!allowed || !stream.CountFits(count, minSize)) {
    stream.MarkCorrupt();
    return 0;
  }
  return count;
}

}  // namespace

namespace {

enum class TListsRead { Whole, NeedMore, Slow, Outside };

// The neighbour lists of one stored net, as ReadNetLists takes them in.
struct TNetLists {
  std::int32_t Count = 0;  // nodes of the net
  // Where each node's degree (capped at WideDegree) and the positions go; none to
  // check the lists alone. Both move on as they are written.
  std::uint8_t* Degrees = nullptr;
  std::uint8_t* Links = nullptr;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> WideDegrees;  // node, degree
  std::int16_t Outside = 0;  // the first position outside the net
};

// The first `width` (at most 4) of the four positions in `four`, as stored: a mask with
// bit 2k set where position k lies outside a net of `limit` nodes, so that no branch
// depends on the width.
[[gnu::always_inline]] inline unsigned ShortListOutside(std::uint64_t four, std::uint32_t width,
                                                        std::uint32_t limit) {
#if defined(__SSE2__)
  // As unsigned 16-bit numbers, the positions outside are those above the last node,
  // negative ones included (32768 and up: no net is larger than MaxNetNodes). Each
  // position gives two bits of the byte mask.
  const auto last = static_cast<std::int16_t>(std::min<std::uint32_t>(limit, 32768) - 1);
  const __m128i above =
      _mm_subs_epu16(_mm_cvtsi64_si128(static_cast<long long>(four)), _mm_set1_epi16(last));
  const auto inside =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())));
  return ~inside & ((1u << (2 * width)) - 1) & 0x55;
#else
  // A negative position, widened, is as large as no count can be.
  unsigned mask = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    const auto position = static_cast<std::int16_t>(four >> (16 * k));
    mask |= static_cast<unsigned>((static_cast<std::uint32_t>(std::int32_t{position}) >= limit) &
                                  (width > k))
            << (2 * k);
  }
  return mask;
#endif
}

// The low byte of each of the four positions in `four`, packed; positions of a net of up
// to NarrowNetNodes nodes that were found inside it.
[[gnu::always_inline]] inline std::uint32_t NarrowPositions(std::uint64_t four) {
#if defined(__SSE2__)
  const __m128i lanes = _mm_cvtsi64_si128(static_cast<long long>(four));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
#else
  return static_cast<std::uint32_t>((four & 0xff) | (four >> 8 & 0xff00) | (four >> 16 & 0xff0000) |
                                    (four >> 24 & 0xff000000));
#endif
}

// Walks the neighbour lists of a stored net from `p`, the bytes held ending at `end`
// and `dataLeft` bytes of the data remaining at `p`. Whole: `p` is moved past them.
// NeedMore: they reach past `end`. Slow: a list's length is negative or more than the
// data hold. Outside: a position lies outside the net (lists.Outside, the first).
// `Keep`: the degrees and positions are written, one byte a position or two when
// `Wide`. Locals only in the loop, so that the byte stores cannot be taken to change them;
// not inlined, so that the caller's captured locals cannot push the position out of its
// register (a store and load on every list).
template <bool Keep, bool Wide>
[[gnu::noinline]] TListsRead ReadNetLists(const char*& at, const char* end, std::int64_t dataLeft,
                                          TNetLists& lists) {
  const char* p = at;
  const char* const start = p;
  std::uint8_t* degrees = lists.Degrees;
  std::uint8_t* links = lists.Links;
  const auto limit = static_cast<std::uint32_t>(lists.Count);
  // A negative position, widened, is as large as no count can be.
  const auto beyond = [limit](std::int16_t neighbour) {
    return static_cast<std::uint32_t>(std::int32_t{neighbour}) >= limit;
  };
  for (std::int32_t i = 0; i < lists.Count; ++i) {
    // The common short list, with its length and eight bytes held (so within the
    // data): four positions taken at once, those past its end left out of the check
    // and of the count, so that no branch depends on its length.
    if (end - p >= 12) {
      const std::int32_t neighbours = Int32At(p);
      if (static_cast<std::uint32_t>(neighbours) <= 4) {
        const auto width = static_cast<std::uint32_t>(neighbours);
        std::uint64_t four = 0;
        std::memcpy(&four, p + 4, 8);
        if (const unsigned outside = ShortListOutside(four, width, limit); outside != 0) {
          lists.Outside = static_cast<std::int16_t>(four >> (8 * std::countr_zero(outside)));
          return TListsRead::Outside;
        }
        if constexpr (Keep && Wide) {
          std::memcpy(links, &four, 8);
          links += 2 * width;
        } else if constexpr (Keep) {
          const std::uint32_t narrow = NarrowPositions(four);
          std::memcpy(links, &narrow, 4);
          links += width;
        }
        if constexpr (Keep) degrees[i] = static_cast<std::uint8_t>(width);
        p += 4 + 2 * width;
        continue;
      }
    }
    if (end - p < 4) return TListsRead::NeedMore;
    const std::int32_t neighbours = Int32At(p);
    p += 4;
    if (neighbours < 0 || neighbours > (dataLeft - (p - start)) / StoredNeighbourSize)
      return TListsRead::Slow;
    const auto width = static_cast<std::size_t>(neighbours);
    if (end - p < static_cast<std::int64_t>(2 * width)) return TListsRead::NeedMore;
    for (std::size_t k = 0; k < width; ++k) {
      std::int16_t neighbour = 0;
      std::memcpy(&neighbour, p + 2 * k, 2);
      if (beyond(neighbour)) {
        lists.Outside = neighbour;
        return TListsRead::Outside;
      }
      if constexpr (Keep && !Wide) *links++ = static_cast<std::uint8_t>(neighbour);
    }
    if constexpr (Keep && Wide) {
      std::memcpy(links, p, 2 * width);
      links += 2 * width;
    }
    if constexpr (Keep) {
      const auto degree = static_cast<std::uint32_t>(neighbours);
      degrees[i] = static_cast<std::uint8_t>(std::min(degree, WideDegree));
      if (degree >= WideDegree)
        lists.WideDegrees.emplace_back(static_cast<std::uint32_t>(i), degree);
    }
    p += 2 * width;
  }
  at = p;
  lists.Links = links;
  return TListsRead::Whole;
}

}  // namespace

// Reads one file record straight from the bytes in memory. Done: the record was
// appended and `used` bytes read. NeedMore: the record reaches past `bytes`. Slow:
// the record is damaged or reaches past the data, and the stream's own reads must
// take it, so that damage is met just as they meet it. A neighbour outside its net
// raises EListIndexError, as it would there: nothing before it in the record is
// damage these reads would have stopped at.
TConIndex::TParsed TConIndex::ParseFileRecord(std::string_view bytes, std::int64_t left, bool nets,
                                              std::size_t& used) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  // What the data hold from `p` on.
  const auto dataLeft = [&] { return left - (p - begin); };
  const auto held = [&](std::int64_t width) { return end - p >= width; };
  const auto text = [&](std::string_view& out) -> TParsed {
    if (!held(4)) return TParsed::NeedMore;
    const std::int32_t length = Int32At(p);
    p += 4;
    if (length < 0 || length > dataLeft()) return TParsed::Slow;
    if (!held(length)) return TParsed::NeedMore;
    const std::string_view whole(p, static_cast<std::size_t>(length));
    out = whole.substr(0, whole.find('\0'));
    p += length;
    return TParsed::Done;
  };
  if (!held(4)) return TParsed::NeedMore;
  const std::int32_t age = Int32At(p);
  p += 4;
  std::string_view title, name;
  if (const TParsed r = text(title); r != TParsed::Done) return r;
  if (const TParsed r = text(name); r != TParsed::Done) return r;
  // Every record is saved with its name: a nameless one is damage, met by the slow way.
  if (name.empty()) return TParsed::Slow;
  if (!held(4)) return TParsed::NeedMore;
  const std::int32_t count = Int32At(p);
  p += 4;
  if (count < 0 || (count > 0 && count > dataLeft() / StoredNodeSize)) return TParsed::Slow;
  if (!held(3 * static_cast<std::int64_t>(count))) return TParsed::NeedMore;
  const char* const entries = p;
  p += 3 * static_cast<std::int64_t>(count);
  // The neighbour lists, checked as they are taken in. Nothing is taken into the
  // arrays' sizes before the record is whole.
  const std::uint64_t nodeFirst = FElements.Size();
  const std::size_t linkFirst = FLinkBytes.Size();
  const bool wide = static_cast<std::size_t>(count) > NarrowNetNodes;
  TNetLists lists;
  lists.Count = count;
  if (nets) {
    lists.Degrees = FDegrees.Room(static_cast<std::size_t>(count));
    // Each position takes two bytes in the file and at most two here, and the short
    // lists write up to eight bytes at once.
    lists.Links = FLinkBytes.Room(static_cast<std::size_t>(end - p) + 8);
  }
  std::uint8_t* const linksStart = lists.Links;
  const TListsRead read = !nets  ? ReadNetLists<false, false>(p, end, dataLeft(), lists)
                          : wide ? ReadNetLists<true, true>(p, end, dataLeft(), lists)
                                 : ReadNetLists<true, false>(p, end, dataLeft(), lists);
  if (read == TListsRead::NeedMore) return TParsed::NeedMore;
  if (read == TListsRead::Slow) return TParsed::Slow;
  if (read == TListsRead::Outside) throw EListIndexError(lists.Outside);
  if (nets) {
    FDegrees.Take(static_cast<std::size_t>(count));
    FLinkBytes.Take(static_cast<std::size_t>(lists.Links - linksStart));
    for (const auto& [node, degree] : lists.WideDegrees) FWideDegrees[nodeFirst + node] = degree;
  }
  used = static_cast<std::size_t>(p - begin);
  if (!nets && title.find(FTitlesHolding) == std::string_view::npos) return TParsed::Done;
  // Whole: the record is kept.
  TConFile& file = Files.emplace_back();
  file.Title = FTexts.Keep(title);
  file.FileName = FTexts.Keep(name);
  file.FileAge = age;
  file.Zip = Owner;
  if (nets) {
    file.FNodeFirst = nodeFirst;
    file.FLinkFirst = linkFirst << 1 | (wide ? 1 : 0);
    file.FNodeCount = static_cast<std::uint32_t>(count);
    std::uint8_t* elements = FElements.Append(static_cast<std::size_t>(count));
    std::uint64_t bits = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      const auto element = static_cast<std::uint8_t>(entries[3 * i + 2]);
      elements[i] = element;
      bits |= ElementBit(element);
    }
    file.FElementBits = bits;
  }
  return TParsed::Done;
}

void TConIndex::ReadFileRecordSlowly(TIniStream& stream, bool nets) {
  std::int32_t age = 0;
  std::string title, name;
  TNet net;
  stream.ReadInt(age);
  stream.ReadString(title);
  stream.ReadString(name);
  net.Read(stream);
  // Every record is saved with its name: a nameless one is a run of zeros.
  if (!stream.Damaged() && name.empty()) stream.MarkCorrupt();
  // A record the damage broke into is left out: with its age kept, the update would
  // never read its structure (or its archive's members) again.
  if (stream.Damaged()) return;
  if (!nets && title.find(FTitlesHolding) == std::string::npos) return;
  TConFile& file = Files.emplace_back();
  file.Title = FTexts.Keep(title);
  file.FileName = FTexts.Keep(name);
  file.FileAge = age;
  file.Zip = Owner;
  if (nets) AppendNet(file, net);
}

void TConIndex::Read(TIniStream& stream, TConParts parts, std::string_view titlesHolding) {
  Clear();
  const bool nets = parts == TConParts::All;
  FNetsLeftOut = !nets;
  FTitlesHolding = nets ? std::string_view() : titlesHolding;
  // Steps 1 and 2. Names keep their case: Linux paths are case-sensitive.
  const std::int32_t fileCount = ReadRecordCount(stream, MinConFileRecordSize, true);
  if (FTitlesHolding.empty()) Files.reserve(RoomForRecords(fileCount, stream.Remaining()));
  for (std::int32_t i = 0; i < fileCount && !stream.Damaged(); ++i) {
    // Records are taken from the held bytes at once; one that reaches past them gets
    // a wider window, and one that is damaged goes through the stream's reads.
    std::string_view held = stream.HeldBytes(static_cast<std::size_t>(MinConFileRecordSize));
    for (;;) {
      std::size_t used = 0;
      TParsed parsed = ParseFileRecord(held, stream.Remaining(), nets, used);
      if (parsed == TParsed::Done) {
        stream.SetPosition(stream.Position() + static_cast<std::int64_t>(used));
        break;
      }
      if (parsed == TParsed::NeedMore &&
          static_cast<std::int64_t>(held.size()) < stream.Remaining()) {
        held = stream.HeldBytes(2 * held.size() + TIniStream::FileWindowSize);
        continue;
      }
      ReadFileRecordSlowly(stream, nets);
      break;
    }
  }
  if (stream.Damaged()) return;
  // Steps 3 and 4. A member index never holds archives, so a count there is corrupt
  // data rather than a nesting as deep as the file is long.
  const std::int32_t zipCount = ReadRecordCount(stream, MinConZipRecordSize, Owner == nullptr);
  Zips.reserve(TIniStream::ReserveFor(zipCount));
  for (std::int32_t j = 0; j < zipCount && !stream.Damaged(); ++j) {
    auto zip = std::make_unique<TConZip>();
    stream.ReadString(zip->FileName);
    stream.ReadInt(zip->FileAge);
    zip->Members.Read(stream, parts, titlesHolding);
    if (!stream.Damaged() && zip->FileName.empty()) stream.MarkCorrupt();
    if (!stream.Damaged()) Zips.push_back(std::move(zip));
  }
}

bool TConIndex::Load(const std::string& path, TConParts parts, std::string_view titlesHolding) {
  // Read through a window: the bytes of a large index are never held beside its records.
  TIniStream stream;
  stream.OpenForReading(path);
  Read(stream, parts, titlesHolding);
  return !stream.Damaged();
}

void TConIndex::Save(const std::string& path) const {
  // The bytes go to the file a piece at a time, so that a large index is never in
  // memory twice.
  constexpr std::int64_t Piece = 1 << 20;  // bytes
  TStreamedSave save(path, 0);
  TIniStream stream;
  std::int64_t written = 0;
  Write(stream, [&](bool last) {
    if (!last && stream.Size() < Piece) return;
    save.Write(stream.Bytes());
    written += stream.Size();
    stream.SetSize(0);
  });
  // Every structure has RecordSize bytes reserved; what the records leave is zero
  // filler. The size is reckoned in 64 bits, so a large index cannot wrap it, and the
  // filler goes to disk as a hole rather than through memory.
  const std::int64_t reserved = static_cast<std::int64_t>(Count()) * RecordSize;
  save.Finish(std::max(reserved, written));
}

// --- Searches ------------------------------------------------------------------

namespace {

// The progress window of a top-level search; nothing for a nested one.
class TSearchProgress {
 public:
  TSearchProgress(bool nested, std::int64_t max, TWindowHandle window) {
    if (nested) return;
    FProgress = OpenProgress(&FCancelled, window, CaptionSearchConFiles);
    FProgress->SetMax(max);
  }
  // The checkpoint of a record: bar, detail line, pending events. True to go on.
  bool Checkpoint(std::int64_t position, std::string_view detail) {
    if (!FProgress) return true;
    FProgress->SetPosition(position);
    FDetail.assign(detail);
    FProgress->SetAction(FDetail);
    FrontEnd().ProcessMessages();
    return !FCancelled;
  }
  void SetCaption(const char* caption) {
    if (FProgress) FProgress->SetCaption(caption);
  }

 private:
  std::unique_ptr<TProgress> FProgress;
  bool FCancelled = false;
  std::string FDetail;  // the detail line's text, its memory kept from one record to the next
};

}  // namespace

template <typename TMatches>
void TConIndex::Search(const TMatches& matches, std::int64_t fileStep, bool nested, TConHits& hits,
                       TWindowHandle window) const {
  // The file records, with a look at the progress window every `fileStep` of them.
  const auto fileCount = static_cast<std::int64_t>(Files.size());
  TSearchProgress progress(nested, fileCount + static_cast<std::int64_t>(Zips.size()), window);
  for (std::int64_t i = 0; i < fileCount; ++i) {
    const TConFile& file = Files[static_cast<std::size_t>(i)];
    if (i % fileStep == 0 && !progress.Checkpoint(i, file.FileName)) return;
    if (matches(*this, file)) hits.push_back(&file);
  }
  // Then each archive's members, nested: Cancel takes effect between archives.
  progress.SetCaption(CaptionSearchConZips);
  for (std::size_t j = 0; j < Zips.size(); ++j) {
    const TConZip& zip = *Zips[j];
    if (j % 2 == 0 && !progress.Checkpoint(fileCount + static_cast<std::int64_t>(j), zip.FileName))
      return;
    zip.Members.Search(matches, fileStep, true, hits, nullptr);
  }
}

namespace {

// Records tested together on the threads of a structure search before the progress
// window is looked at for them in order.
constexpr std::size_t SearchChunk = 1 << 16;
// Records a thread takes at a time from a chunk.
constexpr std::size_t SearchBlock = 256;

// Threads a structure search may use: the processors, at most 8.
unsigned SearchThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

}  // namespace

template <typename TMakeTester>
void TConIndex::SearchNets(const TMakeTester& makeTester, bool nested, TConHits& hits,
                           TWindowHandle window) const {
  // The records are tested a chunk at a time on a few threads, each with a tester of
  // its own; then the chunk's outcomes are taken in order, with the progress window
  // looked at every second record as a search one by one would, so that the hits, the
  // log lines and where Cancel ends the search are the same.
  const std::size_t fileCount = Files.size();
  TSearchProgress progress(nested, static_cast<std::int64_t>(fileCount + Zips.size()), window);
  std::vector<TRecordTest> outcomes(std::min(fileCount, SearchChunk));
  const unsigned threads = SearchThreads();
  for (std::size_t first = 0; first < fileCount; first += SearchChunk) {
    const std::size_t count = std::min(SearchChunk, fileCount - first);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      auto tester = makeTester();
      for (std::size_t block = next.fetch_add(SearchBlock); block < count;
           block = next.fetch_add(SearchBlock))
        for (std::size_t i = block; i < std::min(block + SearchBlock, count); ++i)
          outcomes[i] = tester(*this, Files[first + i]);
    };
    if (threads > 1 && count > SearchBlock)
      RunOnThreads(threads, [&](std::size_t) { work(); });
    else
      work();
    for (std::size_t i = 0; i < count; ++i) {
      const TConFile& file = Files[first + i];
      if ((first + i) % 2 == 0 &&
          !progress.Checkpoint(static_cast<std::int64_t>(first + i), file.FileName))
        return;
      if (outcomes[i] == TRecordTest::Yes) hits.push_back(&file);
      if (outcomes[i] == TRecordTest::GaveUp)
        FrontEnd().AddToMemo(MsgExactGivenUp + ConHitFileName(file));
    }
  }
  // Then each archive's members, nested: Cancel takes effect between archives.
  progress.SetCaption(CaptionSearchConZips);
  for (std::size_t j = 0; j < Zips.size(); ++j) {
    const TConZip& zip = *Zips[j];
    if (j % 2 == 0 && !progress.Checkpoint(static_cast<std::int64_t>(fileCount + j), zip.FileName))
      return;
    zip.Members.SearchNets(makeTester, true, hits, nullptr);
  }
}

void TConIndex::SearchStructure(const TConInfo* queryInfo, TNet& queryNet, bool nested,
                                TConHits& hits, TWindowHandle window) {
  // Steps 1 and 2: an empty query finds nothing; one without a prepared record gets one here.
  if (queryNet.Nodes.empty()) return;
  RefuseWithoutNets();
  TConInfo prepared;
  if (queryInfo == nullptr) {
    PrepareQuery(queryNet, prepared);
    queryInfo = &prepared;
  }
  // Steps 3 to 6: every structure tested, file records first, then archive by archive.
  // A net smaller than the query cannot hold it, so only the others are taken out of
  // the arrays, into one net per thread whose memory serves them all. The query is
  // only read.
  const TNet& query = queryNet;
  const auto makeTester = [&] {
    return
        [&query, queryInfo, target = TNet()](const TConIndex& index, const TConFile& file) mutable {
          if (file.FNodeCount < query.Nodes.size()) return TRecordTest::No;
          index.NetOf(file, target);
          return query.FoundIn(*queryInfo, target) ? TRecordTest::Yes : TRecordTest::No;
        };
  };
  SearchNets(makeTester, nested, hits, window);
}

void TConIndex::SearchStructureExact(const TNet& queryNet, bool nested, TConHits& hits,
                                     TWindowHandle window) {
  if (queryNet.Nodes.empty()) return;
  RefuseWithoutNets();
  std::uint64_t queryBits = 0;
  for (const TNetNode& node : queryNet.Nodes) queryBits |= ElementBit(node.Element);
  const auto makeTester = [&] {
    return [&queryNet, queryBits, matcher = TSubgraphMatcher(queryNet), target = TNet()](
               const TConIndex& index, const TConFile& file) mutable {
      // The matcher's first tests, on the record: too few nodes, or an element missing.
      if (file.FNodeCount < queryNet.Nodes.size()) return TRecordTest::No;
      if ((queryBits & ~file.FElementBits) != 0) return TRecordTest::No;
      index.NetOf(file, target);
      switch (matcher.Match(target)) {
        case TSubgraphFound::Yes:
          return TRecordTest::Yes;
        case TSubgraphFound::GaveUp:
          return TRecordTest::GaveUp;
        default:
          return TRecordTest::No;
      }
    };
  };
  SearchNets(makeTester, nested, hits, window);
}

void TConIndex::SearchTitle(const std::string& text, TConHits& hits, bool nested,
                            TWindowHandle window) {
  // Titles are compared byte for byte; the progress step for files is every 20th.
  const auto holdsText = [&](const TConIndex&, const TConFile& file) {
    return file.Title.find(text) != std::string_view::npos;
  };
  Search(holdsText, 20, nested, hits, window);
}

std::string ConHitFileName(const TConFile& record) {
  std::string name(record.FileName);
  if (record.Zip == nullptr) return name;
  return name + "{" + record.Zip->FileName + "}";
}

}  // namespace karven
