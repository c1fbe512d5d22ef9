// The cell index: the match, the file format, loading bad files and the query.
#include "storage/ciffile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "indexing/ins.h"
#include "indexing/records.h"
#include "indexing/zips.h"
#include "platform/files.h"
#include "storage/stream.h"
#include "support/cells.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"
#include "workspace/cell_search.h"
#include "workspace/workspace.h"

namespace karven {
namespace {

using test::TRecordingFrontEnd;
using test::TTempEnvironment;

// Tests the cell index from single comparisons up to searches over several index files. Small
// helpers build cells with chosen raw and reduced values and put them into plain records or
// archive members. The file tests write such an index, read it back whole or damaged, and compare
// bytes, records and message boxes. The query tests count progress steps and checkpoints through a
// recording front end, and the last one reads a query from typed fields.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The cell comes in by value, so the caller's cell keeps its own reduced values.
TCell WithNiggli(TCell cell, double na, double nb, double nc, double nal, double nbe, double nga) {
  cell.na = na, cell.nb = nb, cell.nc = nc, cell.nalpha = nal, cell.nbeta = nbe, cell.ngamma = nga;
  return cell;
}

// A primitive cell whose reduced values are, for these tests, its own values, so
// that only the setting that is meant to match does.
TCell Raw(double a, double b, double c, double alpha, double beta, double gamma) {
  return WithNiggli(test::MakeCell(a, b, c, alpha, beta, gamma), a, b, c, alpha, beta, gamma);
}

// The same with the reduced values never computed.
TCell Unreduced(double a, double b, double c, double alpha, double beta, double gamma) {
  // Six zeros are what a cell holds before it is reduced.
  return WithNiggli(Raw(a, b, c, alpha, beta, gamma), 0, 0, 0, 0, 0, 0);
}

TEST(CellsMatch, DirectCyclicAndReducedSettingsAndWhichOneMatched) {
  // All six values differ, so a query can fit in one setting only, and an angle that did not move
  // along with its axis would show.
  const TCell record = Raw(10, 20, 30, 90, 100, 110);
  struct TCase {
    const char* name;
    TCell r, q;
    double d;
    bool match;
    TCellMatchKind kind;  // what CellMatchKind says of the same cells
  };
  // The deviation is a fraction of the query's value: a query of 10 at 0.5 takes records from 5 to
  // 15, both ends included. 0.5 is exact in binary, so the bounds are met without rounding error.
  // Zero allows no deviation at all, which is why two never-reduced cells match each other while a
  // zero record does not fit a query of 1.
  const TCase cases[] = {
      {"equal at deviation 0", record, record, 0, true, TCellMatchKind::Direct},
      {"first cyclic setting", record, Raw(20, 30, 10, 100, 110, 90), 0.01, true,
       TCellMatchKind::Cyclic},
      {"second cyclic setting", record, Raw(30, 10, 20, 110, 90, 100), 0.01, true,
       TCellMatchKind::Cyclic},
      {"a and b exchanged is no cyclic setting", record, Raw(20, 10, 30, 100, 90, 110), 0.01, false,
       TCellMatchKind::None},
      {"a and b exchanged, reduced cells agree", WithNiggli(record, 9, 19, 29, 80, 81, 82),
       WithNiggli(Raw(20, 10, 30, 100, 90, 110), 9, 19, 29, 80, 81, 82), 0.01, true,
       TCellMatchKind::Reduced},
      {"reduced cells two percent apart", WithNiggli(record, 10, 10, 10, 90, 90, 90),
       WithNiggli(Raw(1, 1, 1, 1, 1, 1), 10, 10, 10.2, 90, 90, 90), 0.01, false,
       TCellMatchKind::None},
      {"upper bound is inclusive", Raw(15, 15, 15, 150, 150, 150), Raw(10, 10, 10, 100, 100, 100),
       0.5, true, TCellMatchKind::Direct},
      {"lower bound is inclusive", Raw(5, 5, 5, 50, 50, 50), Raw(10, 10, 10, 100, 100, 100), 0.5,
       true, TCellMatchKind::Direct},
      {"just beyond the bound", Raw(15.000001, 15, 15, 150, 150, 150),
       Raw(10, 10, 10, 100, 100, 100), 0.5, false, TCellMatchKind::None},
      {"never-reduced record against a never-reduced query", Unreduced(10, 20, 30, 90, 100, 110),
       Unreduced(1, 2, 3, 4, 5, 6), 0.01, true, TCellMatchKind::Reduced},
      {"never-reduced record against a reduced query", Unreduced(10, 20, 30, 90, 100, 110),
       Raw(1, 2, 3, 4, 5, 6), 0.01, false, TCellMatchKind::None},
      // NaN fits nothing: a query that could not be reduced must not list the whole index.
      {"NaN reduced query", WithNiggli(record, 10, 20, 30, 90, 90, 90),
       WithNiggli(Raw(1, 2, 3, 4, 5, 6), NaN, NaN, NaN, NaN, NaN, NaN), 0.01, false,
       TCellMatchKind::None},
      {"NaN reduced record", WithNiggli(record, NaN, NaN, NaN, NaN, NaN, NaN),
       WithNiggli(Raw(1, 2, 3, 4, 5, 6), 10, 20, 30, 90, 90, 90), 0.01, false,
       TCellMatchKind::None},
      {"NaN raw query still matches nothing directly", record, Raw(NaN, 20, 30, 90, 100, 110), 0.5,
       false, TCellMatchKind::None},
  };
  // Both functions get the same cells, so the yes-or-no answer and the kind of match cannot drift
  // apart unnoticed.
  for (const TCase& c : cases) {
    EXPECT_EQ(CellsMatch(c.r, c.q, c.d), c.match) << c.name;
    EXPECT_EQ(CellMatchKind(c.r, c.q, c.d), c.kind) << c.name;
  }
}

// An index of two plain files and one archive of two members, names in mixed case.
void FillSample(TCifIndex& index) {
  index.LastUpdate = 45000.5;
  for (const char* name : {"/data/Set1/A.cif", "/data/b.ins"}) {
    // Raw beta is 95 and reduced beta 85, so a mix-up of the two sets shows after loading.
    TCell cell = WithNiggli(Raw(10, 11, 12, 90, 95, 90), 10, 11, 12, 90, 85, 90);
    cell.lattice = 7;
    // The null pointer marks a plain file; members get the address of their archive instead.
    test::AddRecord(index, nullptr, name, cell).FileAge = 0x5A21'4C33;
  }
  TZipFile& zip = test::AddArchive(index, "/data/Archive.ZIP");
  zip.FileAge = 1234;
  for (const char* name : {"work/X1.cif", "y.ins"})
    test::AddRecord(zip.Members, &zip, name, Raw(5, 6, 7, 80, 85, 95));
}

TEST(CifIndexFile, LayoutOfRecordsAndBlocks) {
  TCifIndex empty;
  TIniStream stream;
  empty.Write(stream);
  // 8 bytes for the date and 4 for each count.
  EXPECT_EQ(stream.Size(), 16);  // the date and two zero counts

  TCifFile record;
  record.FileName = "abc";
  record.FileAge = 7;
  // The values run from 1 to 12, so any change in the order of the stored fields shows up in the
  // loop below.
  record.Cell = WithNiggli(Raw(1, 2, 3, 4, 5, 6), 7, 8, 9, 10, 11, 12);
  record.Cell.lattice = -2;
  TIniStream one;
  record.Write(one);
  // The fixed 106 bytes are 4 for the name length, 4 for the age, 96 for twelve doubles and 2 for
  // the lattice; the name adds its 3.
  ASSERT_EQ(one.Size(), 106 + 3);
  std::int32_t length = 0, age = 0;
  double values[12];
  std::int16_t lattice = 0;
  // The name has no padding after it, so the later fields start at odd offsets (7, 11 and 107) and
  // have to be copied out rather than read in place.
  std::memcpy(&length, one.Bytes().data(), 4);
  std::memcpy(&age, one.Bytes().data() + 7, 4);
  std::memcpy(values, one.Bytes().data() + 11, 96);
  std::memcpy(&lattice, one.Bytes().data() + 107, 2);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(one.Bytes().substr(4, 3), "abc");
  EXPECT_EQ(age, 7);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(values[k], k + 1);
  EXPECT_EQ(lattice, -2);  // last, after the Niggli values

  TZipFile zip(nullptr);
  zip.FileAge = 9;
  zip.FileName = "z";
  TIniStream archive;
  zip.Write(archive);
  // The age, the name length, one byte of name, and then an empty member index of 16 bytes.
  ASSERT_EQ(archive.Size(), 4 + 4 + 1 + 16);
  std::memcpy(&age, archive.Bytes().data(), 4);
  EXPECT_EQ(age, 9);  // the age comes before the name here
  EXPECT_EQ(archive.Bytes().substr(8, 1), "z");
}

TEST(CifIndexFile, SaveAndLoadKeepEveryRecordAndTheCaseOfNames) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TZipShell shell;
  TCifIndex saved(&shell);
  FillSample(saved);
  const std::string path = env.Root() + "index.dat";
  saved.Save(path);

  TCifIndex loaded(&shell);
  loaded.Load(path, false);
  EXPECT_EQ(loaded.LastUpdate, 45000.5);
  ASSERT_EQ(loaded.Files.size(), 2u);
  EXPECT_EQ(loaded.Files[0]->FileName, "/data/Set1/A.cif");
  EXPECT_EQ(loaded.Files[0]->FileAge, 0x5A21'4C33);
  EXPECT_EQ(loaded.Files[0]->Cell.lattice, 7);
  EXPECT_EQ(loaded.Files[0]->Cell.nbeta, 85);
  EXPECT_EQ(loaded.Files[1]->Zip, nullptr);
  ASSERT_EQ(loaded.Zips.size(), 1u);
  const TZipFile& zip = *loaded.Zips[0];
  EXPECT_EQ(zip.FileName, "/data/Archive.ZIP");
  EXPECT_EQ(zip.FileAge, 1234);
  EXPECT_EQ(zip.Shell, &shell);
  ASSERT_EQ(zip.Members.Files.size(), 2u);
  EXPECT_EQ(zip.Members.Files[0]->FileName, "work/X1.cif");
  // Members must point at the loaded archive object that holds them, not at the saved one or at a
  // temporary used while reading.
  EXPECT_EQ(zip.Members.Files[1]->Zip, &zip);
  EXPECT_EQ(zip.Members.Owner, &zip);
  // Two plain files and two members; the archive itself is not counted as a record.
  EXPECT_EQ(loaded.RecordCount(), 4);

  // Saving what was loaded gives the same bytes.
  const std::string again = env.Root() + "again.dat";
  loaded.Save(again);
  EXPECT_EQ(test::ReadFile(again), test::ReadFile(path));

  // Append adds to the records; without it the index is replaced.
  loaded.Load(path, true);
  EXPECT_EQ(loaded.RecordCount(), 8);
  loaded.Load(path, false);
  EXPECT_EQ(loaded.RecordCount(), 4);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

// An index of several megabytes goes to the file in pieces: the file holds exactly the
// bytes Write gives, a save that changes only the update time writes it in place, and
// one that changes a record near the end replaces the file.
TEST(CifIndexFile, SaveOfALargeIndexWritesWhatWriteGivesAndPatchesOnlyAChangedTime) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TZipShell shell;
  TCifIndex index(&shell);
  FillSample(index);
  for (int i = 0; i < 30'000; ++i) {
    auto record = std::make_unique<TCifFile>();
    record->FileName =
        "/data/structures/set" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".cif";
    record->FileAge = 0x5A21'4C33 + i;
    // The three moduli are different primes, so neighbouring records differ in their cells.
    record->Cell = Raw(5 + i % 17, 6 + i % 13, 7 + i % 11, 90, 90 + i % 29, 90);
    index.Files.push_back(std::move(record));
  }
  // Serializes the index as it is at the time of the call, so each comparison below sees the
  // latest change.
  const auto written = [&index] {
    TIniStream stream;
    index.Write(stream);
    return std::string(stream.Bytes());
  };
  // An in-place write keeps the inode, while a new file put in the place of the old one has
  // another; this tells the two ways of saving apart.
  const auto inode = [](const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  };
  const std::string path = env.Root() + "index.dat";
  index.Save(path);
  // The fixed 106 bytes of 30,000 records alone come to 3,180,000, just above the 3,145,728 asked
  // for here.
  ASSERT_GT(written().size(), 3u << 20);
  // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of binary text.
  EXPECT_TRUE(test::ReadFile(path) == written());

  const auto first = inode(path);
  // Only the 8-byte date at the start of the file changes.
  index.LastUpdate += 1;
  index.Save(path);
  EXPECT_TRUE(test::ReadFile(path) == written());
  EXPECT_EQ(inode(path), first);

  // This changes the last plain record, far behind the date and just before the archive, so
  // patching the date is not enough.
  index.Files.back()->FileAge += 1;
  index.Save(path);
  EXPECT_TRUE(test::ReadFile(path) == written());
  EXPECT_NE(inode(path), first);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST(CifIndexFile, LoadOfAMissingFileChangesNothingAndShowsNothing) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TCifIndex index;
  FillSample(index);
  index.Load(env.Root() + "missing.dat", true);
  EXPECT_EQ(index.RecordCount(), 4);
  // The call asked for appending, but the flag must not stay set after a load that failed.
  EXPECT_FALSE(index.Append);
  index.Load(env.Root(), false);  // a folder cannot be read either
  EXPECT_EQ(index.RecordCount(), 4);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

// Bytes of a stored index with the given counts, built by hand.
std::string IndexBytes(std::int32_t files, std::int32_t zips, const std::string& tail = "") {
  // With no files the archive count follows the file count directly; otherwise file records stand
  // between them, and a reader would take these last four bytes as the start of the first record.
  TIniStream stream;
  stream.WriteDouble(1.0);
  stream.WriteInt(files);
  stream.WriteInt(zips);
  return std::string(stream.Bytes()) + tail;
}

TEST(CifIndexFile, CorruptOrShortFilesStopWithOneBoxAndKeepTheRecordsReadWhole) {
  TTempEnvironment env;
  TZipShell shell;
  TCifIndex sample(&shell);
  FillSample(sample);
  TIniStream good;
  sample.Write(good);
  const std::string bytes(good.Bytes());

  // A member index that claims archives of its own: one archive record, whose member
  // index has no files and one archive.
  TIniStream nested;
  // From here the outer index: date, no files, one archive. Then come the archive's age and name,
  // and its member index with the forbidden count of one.
  nested.WriteDouble(0);
  nested.WriteInt(0);
  nested.WriteInt(1);
  nested.WriteInt(5);
  nested.WriteString("/a.zip");
  nested.WriteDouble(0);
  nested.WriteInt(0);
  nested.WriteInt(1);
  // 160 bytes of filling, so that the archive inside is refused for being there and not because
  // the data runs out.
  for (int k = 0; k < 40; ++k) nested.WriteInt(0);

  struct TCase {
    const char* name;
    std::string bytes;
    std::int64_t records;
    std::size_t zips;
    int maxBoxes;
  };
  // The cut points follow from the name lengths: the first record takes 106 + 16 = 122 bytes and
  // the second 106 + 11 = 117, after 12 bytes of date and file count. Cutting at 12 + 230
  // therefore loses the last 9 bytes of the second record, and 12 + 239 ends just before the
  // archive count.
  const TCase cases[] = {
      {"two billion records in a small file", IndexBytes(2'000'000'000, 0, std::string(84, 'x')), 0,
       0, 1},
      {"negative record count", IndexBytes(-1, 0, std::string(200, '\0')), 0, 0, 1},
      {"two billion archives", IndexBytes(0, 2'000'000'000, std::string(84, 'x')), 0, 0, 1},
      {"archive inside a member index", std::string(nested.Bytes()), 0, 0, 1},
      {"cut inside the second file record", bytes.substr(0, 12 + 230), 1, 0, 3},
      // An archive whose members were not all read is left out whole, so that the next
      // update reads them again rather than trusting its age.
      {"cut inside the archive's members", bytes.substr(0, bytes.size() - 10), 2, 0, 1},
      {"cut before the archive count", bytes.substr(0, 12 + 122 + 117), 2, 0, 1},
      {"empty file", "", 0, 0, 3},
  };
  for (const TCase& c : cases) {
    // A new front end for each case starts the count of boxes at zero.
    TRecordingFrontEnd frontEnd;
    const std::string path = env.Root() + "bad.dat";
    test::WriteFile(path, c.bytes);
    TCifIndex index(&shell);
    EXPECT_EQ(index.Load(path, false), TIndexLoad::Damaged) << c.name;
    EXPECT_EQ(index.RecordCount(), c.records) << c.name;
    EXPECT_EQ(index.Zips.size(), c.zips) << c.name;
    EXPECT_GE(frontEnd.CountMessages(MsgSODE), 1) << c.name;
    // The limit proves that a damaged count does not raise a box for each record it claims.
    EXPECT_LE(static_cast<int>(frontEnd.Messages.size()), c.maxBoxes) << c.name;
  }
}

TEST(CifFile, PathsCellAndNiggli) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TZipFile zip(nullptr);
  TCifFile member(&zip), plain;
  // A member's path is a name inside its archive, so it is kept as given, while the plain path
  // below has its ".." resolved.
  member.SetPath("Work/Deep/X.CIF");
  EXPECT_EQ(member.FileName, "Work/Deep/X.CIF");
  test::WriteFile(env.Root() + "Set/A.cif", "");
  plain.SetPath(env.Root() + "Set/../Set/A.cif");
  EXPECT_EQ(plain.FileName, env.Root() + "Set/A.cif");

  TIns reader;
  // Worked by hand: with lattice 7 half diagonals of the a-b face become axes, of length sqrt(25 +
  // 36) = 7.8102. The angle between two of them has the cosine (25 - 36) / 61, which gives
  // 100.3889 degrees.
  reader.a = 10, reader.b = 12, reader.c = 8;
  reader.alpha = 90, reader.beta = 100, reader.gamma = 90;
  reader.lattice = 7;
  SetCell(plain, reader);
  EXPECT_EQ(plain.Cell.b, 12);
  EXPECT_EQ(plain.Cell.lattice, 7);
  EXPECT_EQ(plain.Cell.na, 0);  // untouched until reduced
  EXPECT_TRUE(plain.ComputeNiggli());
  EXPECT_EQ(NiggliText(plain.Cell),
            "Niggli Cell: a=7.8102, b=7.8102, c=8.0000; alpha=96.3826, beta=96.3826, "
            "gamma=100.3889;");
  EXPECT_EQ(plain.Cell.a, 10);  // the raw cell stays as read

  // A cell that cannot be reduced keeps its record and shows why.
  plain.Cell.lattice = 9;
  // True here does not mean that the cell was reduced, only that the record may stay.
  EXPECT_TRUE(plain.ComputeNiggli());
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{"Cannot reduce the cell: unknown centering..."});
}

// An index of `files` plain records of which the listed ones match the cubic
// query, and `zips` archives of two members that all match.
TCifIndex QueryIndex(int files, std::vector<int> matching, int zips) {
  TCifIndex index;
  for (int i = 0; i < files; ++i) {
    // Records that are not listed get axes of 20 and more, far outside one percent of the cubic
    // 10.
    const bool match = std::find(matching.begin(), matching.end(), i) != matching.end();
    test::AddRecord(index, nullptr, "/f" + std::to_string(i) + ".cif",
                    match ? Raw(10, 10, 10, 90, 90, 90) : Raw(20, 21, 22, 90, 90, 90));
  }
  for (int j = 0; j < zips; ++j) {
    TZipFile& zip = test::AddArchive(index, "/z" + std::to_string(j) + ".zip");
    for (int k = 0; k < 2; ++k)
      test::AddRecord(zip.Members, &zip, "m" + std::to_string(k) + ".cif",
                      Raw(10, 10, 10, 90, 90, 90));
  }
  return index;
}

std::vector<std::string> Names(const TCifHits& hits) {
  std::vector<std::string> names;
  // A member's name carries its archive in braces, so hits from different archives can be told
  // apart.
  for (const TCifFile* hit : hits) names.push_back(HitFileName(*hit));
  return names;
}

TEST(FindCells, RefreshesEveryTwentiethRecordAndKeepsTheOrderOfTheIndex) {
  TRecordingFrontEnd frontEnd;
  TCifIndex index = QueryIndex(45, {3, 44}, 1);
  TCifHits hits;
  index.FindCells(Raw(10, 10, 10, 90, 90, 90), 0.01, hits, false);
  // Hits come in index order, plain files first and archive members after them.
  EXPECT_EQ(Names(hits), (std::vector<std::string>{"/f3.cif", "/f44.cif", "m0.cif{/z0.zip}",
                                                   "m1.cif{/z0.zip}"}));
  // The maximum of 46 is 45 files and one archive. The file loop reports at 0, 20 and 40, and the
  // archive loop goes on from 45, the number of files.
  EXPECT_EQ(frontEnd.ProgressCalls,
            (std::vector<std::string>{"create", "register", "show",
                                      "caption Searching in CIF/INS Files...", "max 46",
                                      "position 0", "position 20", "position 40",
                                      "caption Searching in ZIP Files...", "position 45", "free"}));
  // Three checkpoints in the files, at records 0, 20 and 40, and one at the first archive.
  EXPECT_EQ(frontEnd.Checkpoints, 4);

  // Nested: no window, no checkpoints, the same hits.
  TRecordingFrontEnd quiet;
  TCifHits nested;
  index.FindCells(Raw(10, 10, 10, 90, 90, 90), 0.01, nested, true);
  // The hits are pointers, so equality means the very same records of this index, which must
  // outlive both lists.
  EXPECT_EQ(nested, hits);
  EXPECT_TRUE(quiet.ProgressCalls.empty());
  EXPECT_EQ(quiet.Checkpoints, 0);
}

// The entry at the checkpoint is still searched before the query ends. Cancelling at the second
// checkpoint keeps records 0 and 20 but not 21, which makes 2 hits; at the fourth it is all three
// files and both members of archive 0, so 5; at the fifth it is 3 + 21 * 2 = 45.
TEST(FindCells, CancelEndsTheQueryWithTheHitsFoundSoFar) {
  TCifIndex index = QueryIndex(45, {0, 20, 21}, 30);
  const TCell query = Raw(10, 10, 10, 90, 90, 90);
  struct TCase {
    int cancelAt;
    std::size_t hits;
  };
  // Checkpoints: records 0, 20, 40, then archives 0 and 20.
  for (const TCase& c : {TCase{1, 1}, TCase{2, 2}, TCase{3, 3}, TCase{4, 5}, TCase{5, 45}}) {
    TRecordingFrontEnd frontEnd;
    frontEnd.CancelAtCheckpoint = c.cancelAt;
    TCifHits hits;
    index.FindCells(query, 0.01, hits, false);
    EXPECT_EQ(hits.size(), c.hits) << "cancel at checkpoint " << c.cancelAt;
    // Once cancelled, the query must not ask again.
    EXPECT_EQ(frontEnd.Checkpoints, c.cancelAt);
    // The progress window is released on this early way out as well.
    EXPECT_EQ(frontEnd.ProgressCalls.back(), "free");
  }
}

TEST(SearchCells, LoadsEveryListedIndexFileAndReportsTheMissingOnes) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TWorkspace workspace;
  TCifIndex first = QueryIndex(3, {1}, 0), second = QueryIndex(2, {0, 1}, 1);
  first.Save(env.Root() + "first.dat");
  second.Save(env.Root() + "second.dat");
  // The missing file stands in the middle, so the test shows that the files after it are still
  // loaded.
  workspace.IndexFiles = {env.Root() + "first.dat", env.Root() + "gone.dat",
                          env.Root() + "second.dat", env.Root() + "first.dat"};
  TCifHits hits;
  // A deviation of 0 is enough, because saving and loading keep the doubles exactly.
  SearchCells(workspace, Raw(10, 10, 10, 90, 90, 90), 0, hits, nullptr);
  // A file listed twice is searched twice; the archives come after all file records.
  EXPECT_EQ(Names(hits), (std::vector<std::string>{"/f1.cif", "/f0.cif", "/f1.cif", "/f1.cif",
                                                   "m0.cif{/z0.zip}", "m1.cif{/z0.zip}"}));
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, "Cannot find the index file: " + env.Root() + "gone.dat");
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Error);
  // The first index adds its 3 records twice, and the second adds 2 files and 2 members.
  EXPECT_EQ(workspace.CellIndex.RecordCount(), 3 + 4 + 3);
}

TEST(CellQuery, FieldsAndLatticeText) {
  struct TCase {
    std::array<std::string, 6> fields;
    std::string lattice;
    TQueryRead result;
    double a;
    std::int16_t code;
    // 9 lies outside the field numbers 0 to 5 and so stands for a field that was never named.
    std::size_t badField = 9;  // the field named when one is empty or not a number
  };
  // A lattice letter counts in either case, and exactly one is needed: "c" gives 7, but "PI" is
  // refused. A field of one blank is not empty but fails as a number. Empty fields are looked for
  // across all six first, so in the row with "x" field 2 is named, although field 0 is wrong too.
  const TCase cases[] = {
      {{"10", "11", "12", "90", "90", "90"}, "P", TQueryRead::Read, 10, 1},
      {{"10,5", "11", "12", "90", "90", "90"}, "c", TQueryRead::Read, 10.5, 7},
      {{" 9.7397 ", "11", "12", "90(2)", "90", "90"}, "B", TQueryRead::Read, 9.7397, 6},
      {{" 1e1x", "11", "12", "90", "90", "90"}, "F", TQueryRead::NotANumber, 0, 0, 0},
      {{"10", "11", "12", "abc", "90", "90"}, "R", TQueryRead::NotANumber, 0, 0, 3},
      {{"10", "11", "12", "90", "90", " "}, "B", TQueryRead::NotANumber, 0, 0, 5},
      {{"10", "11", "12", "90", "90", ""}, "P", TQueryRead::EmptyField, 0, 0, 5},
      // An empty field is said before a field that holds no number, as before.
      {{"x", "11", "", "90", "90", ""}, "P", TQueryRead::EmptyField, 0, 0, 2},
      {{"10", "11", "12", "90", "90", "90"}, "X", TQueryRead::UnknownLattice, 0, 0},
      {{"10", "11", "12", "90", "90", "90"}, "", TQueryRead::UnknownLattice, 0, 0},
      {{"10", "11", "12", "90", "90", "90"}, "PI", TQueryRead::UnknownLattice, 0, 0},
  };
  for (const TCase& c : cases) {
    TCell query;
    // Set to the same 9, so a result that names no field must leave it untouched.
    std::size_t badField = 9;
    EXPECT_EQ(ReadCellQuery(c.fields, c.lattice, query, &badField), c.result)
        << c.fields[0] << c.lattice;
    EXPECT_EQ(badField, c.badField) << c.fields[0];
    // After a refusal the contents of the query are not checked, so callers have to go by the
    // result.
    if (c.result != TQueryRead::Read) continue;
    EXPECT_EQ(query.a, c.a);
    EXPECT_EQ(query.lattice, c.code);
    // Reading a query does not reduce it; its reduced values are still zero and have to be
    // computed before a search by reduced cell.
    EXPECT_EQ(query.na, 0);
  }
}

}  // namespace
}  // namespace karven
