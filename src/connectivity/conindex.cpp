// The connectivity index: its records, cindex.dat, and the two searches.
#include "connectivity/conindex.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "connectivity/matcher.h"
#include "connectivity/subgraph.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "storage/stream.h"

namespace karven {

// --- Records and the file ------------------------------------------------------

namespace {

// The largest text block; a longer text gets a block of its own size.
constexpr std::size_t MaxTextBlock = std::size_t{1} << 20;

// Smallest stored sizes of a net's parts, used to reject counts the bytes left cannot hold.
constexpr std::int64_t StoredNodeSize = 2 + 1 + 4;  // number, element, neighbour count
constexpr std::int64_t StoredNeighbourSize = 2;

std::int32_t Int32At(const char* bytes) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes, 4);
  return value;
}

}  // namespace

std::string_view TConTexts::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > FLeft) {
    const std::size_t size = std::max(text.size(), FNextBlock);
    FBlocks.push_back(std::unique_ptr<char[]>(new char[size]));
    FFree = FBlocks.back().get();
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
  FBlocks.clear();
  FFree = nullptr;
  FLeft = 0;
  FNextBlock = 256;
}

void TConIndex::Clear() {
  Files.clear();
  Zips.clear();
  FElements.clear();
  FEnds.clear();
  FLinks.clear();
  FTexts.Clear();
  FNetsLeftOut = false;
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
  file.FNodeFirst = FElements.size();
  file.FLinkFirst = FLinks.size();
  file.FNodeCount = static_cast<std::uint32_t>(net.Nodes.size());
  file.FElementBits = 0;
  std::uint32_t end = 0;
  for (const TNetNode& node : net.Nodes) {
    FElements.push_back(node.Element);
    file.FElementBits |= ElementBit(node.Element);
    // The stored form holds 16-bit node numbers, as this does.
    for (std::uint32_t neighbour : net.Neighbours(node))
      FLinks.push_back(static_cast<std::uint16_t>(neighbour));
    end += node.Count;
    FEnds.push_back(end);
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

void TConIndex::NetOf(const TConFile& file, TNet& net) const {
  RefuseWithoutNets();
  const std::size_t count = file.FNodeCount;
  const std::uint8_t* elements = FElements.data() + file.FNodeFirst;
  const std::uint32_t* ends = FEnds.data() + file.FNodeFirst;
  const std::size_t links = count == 0 ? 0 : ends[count - 1];
  net.Nodes.resize(count);
  net.Links.resize(links);
  std::uint32_t first = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TNetNode& node = net.Nodes[i];
    node.Depth = -1;
    node.Used = 0;
    node.Element = elements[i];
    node.First = first;
    node.Count = ends[i] - first;
    first = ends[i];
  }
  const std::uint16_t* stored = FLinks.data() + file.FLinkFirst;
  for (std::size_t k = 0; k < links; ++k) net.Links[k] = stored[k];
  net.ElementBits = file.FElementBits;
}

TNet TConIndex::NetOf(const TConFile& file) const {
  TNet net;
  NetOf(file, net);
  return net;
}

void TConIndex::Write(TIniStream& stream) const {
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
    const std::uint8_t* elements = FElements.data() + file.FNodeFirst;
    for (std::int32_t i = 0; i < count; ++i) {
      stream.WriteShort(static_cast<std::int16_t>(i));
      stream.WriteByte(elements[i]);
    }
    const std::uint32_t* ends = FEnds.data() + file.FNodeFirst;
    const std::uint16_t* links = FLinks.data() + file.FLinkFirst;
    std::uint32_t first = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      stream.WriteInt(static_cast<std::int32_t>(ends[i] - first));
      for (std::uint32_t k = first; k < ends[i]; ++k)
        stream.WriteShort(static_cast<std::int16_t>(links[k]));
      first = ends[i];
    }
  }
  stream.WriteInt(static_cast<std::int32_t>(Zips.size()));
  for (const auto& zip : Zips) {
    stream.WriteString(zip->FileName);
    stream.WriteInt(zip->FileAge);
    zip->Members.Write(stream);
  }
}

namespace {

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
  if (!held(4)) return TParsed::NeedMore;
  const std::int32_t count = Int32At(p);
  p += 4;
  if (count < 0 || (count > 0 && count > dataLeft() / StoredNodeSize)) return TParsed::Slow;
  if (!held(3 * static_cast<std::int64_t>(count))) return TParsed::NeedMore;
  const char* const entries = p;
  p += 3 * static_cast<std::int64_t>(count);
  // The neighbour lists, checked before anything is kept.
  const std::size_t linksBefore = FLinks.size();
  std::uint64_t links = 0;
  const auto undo = [&] {
    if (nets) {
      FLinks.resize(linksBefore);
      FEnds.resize(FElements.size());
    }
  };
  for (std::int32_t i = 0; i < count; ++i) {
    if (!held(4)) {
      undo();
      return TParsed::NeedMore;
    }
    const std::int32_t neighbours = Int32At(p);
    p += 4;
    if (neighbours < 0 || neighbours > dataLeft() / StoredNeighbourSize) {
      undo();
      return TParsed::Slow;
    }
    if (!held(2 * static_cast<std::int64_t>(neighbours))) {
      undo();
      return TParsed::NeedMore;
    }
    bool outside = false;
    for (std::int32_t k = 0; k < neighbours; ++k) {
      std::int16_t neighbour = 0;
      std::memcpy(&neighbour, p + 2 * k, 2);
      outside |= neighbour < 0 || neighbour >= count;
    }
    if (outside) {
      undo();
      for (std::int32_t k = 0;; ++k) {
        std::int16_t neighbour = 0;
        std::memcpy(&neighbour, p + 2 * k, 2);
        if (neighbour < 0 || neighbour >= count) throw EListIndexError(neighbour);
      }
    }
    if (nets) {
      const std::size_t at = FLinks.size();
      FLinks.resize(at + static_cast<std::size_t>(neighbours));
      std::memcpy(FLinks.data() + at, p, 2 * static_cast<std::size_t>(neighbours));
      links += static_cast<std::uint64_t>(neighbours);
      FEnds.push_back(static_cast<std::uint32_t>(links));
    }
    p += 2 * static_cast<std::int64_t>(neighbours);
  }
  // Whole: the record is kept.
  TConFile& file = Files.emplace_back();
  file.Title = FTexts.Keep(title);
  file.FileName = FTexts.Keep(name);
  file.FileAge = age;
  file.Zip = Owner;
  if (nets) {
    file.FNodeFirst = FElements.size();
    file.FLinkFirst = linksBefore;
    file.FNodeCount = static_cast<std::uint32_t>(count);
    for (std::int32_t i = 0; i < count; ++i) {
      const auto element = static_cast<std::uint8_t>(entries[3 * i + 2]);
      FElements.push_back(element);
      file.FElementBits |= ElementBit(element);
    }
  }
  used = static_cast<std::size_t>(p - begin);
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
  // A record the damage broke into is left out: with its age kept, the update would
  // never read its structure (or its archive's members) again.
  if (stream.Damaged()) return;
  TConFile& file = Files.emplace_back();
  file.Title = FTexts.Keep(title);
  file.FileName = FTexts.Keep(name);
  file.FileAge = age;
  file.Zip = Owner;
  if (nets) AppendNet(file, net);
}

void TConIndex::Read(TIniStream& stream, TConParts parts) {
  Clear();
  const bool nets = parts == TConParts::All;
  FNetsLeftOut = !nets;
  // Steps 1 and 2. Names keep their case: Linux paths are case-sensitive.
  const std::int32_t fileCount = ReadRecordCount(stream, MinConFileRecordSize, true);
  Files.reserve(static_cast<std::size_t>(fileCount));
  if (nets && Owner == nullptr && fileCount > 0) {
    // Room for as many nodes and neighbours as the bytes left could hold: address
    // space only, since the pages not filled are never touched.
    const auto left = static_cast<std::size_t>(stream.Remaining());
    FElements.reserve(left / StoredNodeSize);
    FEnds.reserve(left / StoredNodeSize);
    FLinks.reserve(left / StoredNeighbourSize);
  }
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
  Zips.reserve(static_cast<std::size_t>(zipCount));
  for (std::int32_t j = 0; j < zipCount && !stream.Damaged(); ++j) {
    auto zip = std::make_unique<TConZip>();
    stream.ReadString(zip->FileName);
    stream.ReadInt(zip->FileAge);
    zip->Members.Read(stream, parts);
    if (!stream.Damaged()) Zips.push_back(std::move(zip));
  }
}

bool TConIndex::Load(const std::string& path, TConParts parts) {
  // Read through a window: the bytes of a large index are never held beside its records.
  TIniStream stream;
  stream.OpenForReading(path);
  Read(stream, parts);
  return !stream.Damaged();
}

void TConIndex::Save(const std::string& path) const {
  TIniStream stream;
  Write(stream);
  // Every structure has RecordSize bytes reserved; what the records leave is zero
  // filler. The size is reckoned in 64 bits, so a large index cannot wrap it, and the
  // filler goes to disk as a hole rather than through memory.
  const std::int64_t reserved = static_cast<std::int64_t>(Count()) * RecordSize;
  SaveFileAtomic(path, stream.Bytes(), std::max<std::int64_t>(reserved, stream.Size()));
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
    FProgress->SetAction(std::string(detail));
    FrontEnd().ProcessMessages();
    return !FCancelled;
  }
  void SetCaption(const char* caption) {
    if (FProgress) FProgress->SetCaption(caption);
  }

 private:
  std::unique_ptr<TProgress> FProgress;
  bool FCancelled = false;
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
  // the arrays, into one net whose memory serves them all.
  TNet target;
  const auto holdsQuery = [&](const TConIndex& index, const TConFile& file) {
    if (file.FNodeCount < queryNet.Nodes.size()) return false;
    index.NetOf(file, target);
    return queryNet.FoundIn(*queryInfo, target);
  };
  Search(holdsQuery, 2, nested, hits, window);
}

void TConIndex::SearchStructureExact(const TNet& queryNet, bool nested, TConHits& hits,
                                     TWindowHandle window) {
  if (queryNet.Nodes.empty()) return;
  RefuseWithoutNets();
  TSubgraphMatcher matcher(queryNet);
  TNet target;
  std::uint64_t queryBits = 0;
  for (const TNetNode& node : queryNet.Nodes) queryBits |= ElementBit(node.Element);
  const auto holdsQuery = [&](const TConIndex& index, const TConFile& file) {
    // The matcher's first tests, on the record: too few nodes, or an element missing.
    if (file.FNodeCount < queryNet.Nodes.size()) return false;
    if ((queryBits & ~file.FElementBits) != 0) return false;
    index.NetOf(file, target);
    const TSubgraphFound found = matcher.Match(target);
    if (found == TSubgraphFound::GaveUp)
      FrontEnd().AddToMemo(MsgExactGivenUp + ConHitFileName(file));
    return found == TSubgraphFound::Yes;
  };
  Search(holdsQuery, 2, nested, hits, window);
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
