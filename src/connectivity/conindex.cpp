// The connectivity index: its records, cindex.dat, and the two searches.
#include "connectivity/conindex.h"

#include "connectivity/matcher.h"
#include "connectivity/subgraph.h"
#include "platform/files.h"
#include "storage/stream.h"

namespace karven {

// --- Records and the file ------------------------------------------------------

void TConIndex::Clear() {
  Files.clear();
  Zips.clear();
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

void TConIndex::Write(TIniStream& stream) const {
  stream.WriteInt(static_cast<std::int32_t>(Files.size()));
  for (const auto& file : Files) {
    stream.WriteInt(file->FileAge);
    stream.WriteString(file->Title);
    stream.WriteString(file->FileName);
    file->Net.Write(stream);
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

void TConIndex::Read(TIniStream& stream) {
  Clear();
  // Steps 1 and 2. Names keep their case: Linux paths are case-sensitive.
  const std::int32_t fileCount = ReadRecordCount(stream, MinConFileRecordSize, true);
  Files.reserve(TIniStream::ReserveFor(fileCount));
  // A record the damage broke into is left out: with its age kept, the update would
  // never read its structure (or its archive's members) again.
  for (std::int32_t i = 0; i < fileCount && !stream.Damaged(); ++i) {
    auto file = std::make_unique<TConFile>();
    stream.ReadInt(file->FileAge);
    stream.ReadString(file->Title);
    stream.ReadString(file->FileName);
    file->Net.Read(stream);
    file->Zip = Owner;
    // Every record is saved with its name: a nameless one is a run of zeros.
    if (!stream.Damaged() && file->FileName.empty()) stream.MarkCorrupt();
    if (!stream.Damaged()) Files.push_back(std::move(file));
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
    zip->Members.Read(stream);
    if (!stream.Damaged() && zip->FileName.empty()) stream.MarkCorrupt();
    if (!stream.Damaged()) Zips.push_back(std::move(zip));
  }
}

bool TConIndex::Load(const std::string& path) {
  // Read through a window: the bytes of a large index are never held beside its records.
  TIniStream stream;
  stream.OpenForReading(path);
  Read(stream);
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
  bool Checkpoint(std::int64_t position, const std::string& detail) {
    if (!FProgress) return true;
    FProgress->SetPosition(position);
    FProgress->SetAction(detail);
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
                       TWindowHandle window) {
  // The file records, with a look at the progress window every `fileStep` of them.
  const auto fileCount = static_cast<std::int64_t>(Files.size());
  TSearchProgress progress(nested, fileCount + static_cast<std::int64_t>(Zips.size()), window);
  for (std::int64_t i = 0; i < fileCount; ++i) {
    TConFile& file = *Files[static_cast<std::size_t>(i)];
    if (i % fileStep == 0 && !progress.Checkpoint(i, file.FileName)) return;
    if (matches(file)) hits.push_back(&file);
  }
  // Then each archive's members, nested: Cancel takes effect between archives.
  progress.SetCaption(CaptionSearchConZips);
  for (std::size_t j = 0; j < Zips.size(); ++j) {
    TConZip& zip = *Zips[j];
    if (j % 2 == 0 && !progress.Checkpoint(fileCount + static_cast<std::int64_t>(j), zip.FileName))
      return;
    zip.Members.Search(matches, fileStep, true, hits, nullptr);
  }
}

void TConIndex::SearchStructure(const TConInfo* queryInfo, TNet& queryNet, bool nested,
                                TConHits& hits, TWindowHandle window) {
  // Steps 1 and 2: an empty query finds nothing; one without a prepared record gets one here.
  if (queryNet.Nodes.empty()) return;
  TConInfo prepared;
  if (queryInfo == nullptr) {
    PrepareQuery(queryNet, prepared);
    queryInfo = &prepared;
  }
  // Steps 3 to 6: every structure tested, file records first, then archive by archive.
  const auto holdsQuery = [&](TConFile& file) { return queryNet.FoundIn(*queryInfo, file.Net); };
  Search(holdsQuery, 2, nested, hits, window);
}

void TConIndex::SearchStructureExact(const TNet& queryNet, bool nested, TConHits& hits,
                                     TWindowHandle window) {
  if (queryNet.Nodes.empty()) return;
  TSubgraphMatcher matcher(queryNet);
  const auto holdsQuery = [&](TConFile& file) {
    const TSubgraphFound found = matcher.Match(file.Net);
    if (found == TSubgraphFound::GaveUp)
      FrontEnd().AddToMemo(MsgExactGivenUp + ConHitFileName(file));
    return found == TSubgraphFound::Yes;
  };
  Search(holdsQuery, 2, nested, hits, window);
}

void TConIndex::SearchTitle(const std::string& text, TConHits& hits, bool nested,
                            TWindowHandle window) {
  // Titles are compared byte for byte; the progress step for files is every 20th.
  const auto holdsText = [&](const TConFile& file) {
    return file.Title.find(text) != std::string::npos;
  };
  Search(holdsText, 20, nested, hits, window);
}

std::string ConHitFileName(const TConFile& record) {
  if (record.Zip == nullptr) return record.FileName;
  return record.FileName + "{" + record.Zip->FileName + "}";
}

}  // namespace karven
