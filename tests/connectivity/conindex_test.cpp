// The connectivity index: cindex.dat byte for byte and damaged, the update from cell
// index files with real structure files and real archives, and the two searches.
#include "connectivity/conindex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "connectivity/con_update_fixture.h"
#include "connectivity/matcher.h"
#include "connectivity/test_nets.h"
#include "indexing/update.h"
#include "indexing/zips.h"
#include "molecule/organiser.h"
#include "molecule/reader_fixture.h"
#include "molecule/structure_readers.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "storage/ciffile.h"
#include "storage/stream.h"
#include "support/shared_data.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::NetOf;
using test::TBondList;
using Strings = std::vector<std::string>;

void AddRecord(TConIndex& index, const std::string& name, const std::string& title,
               const TNet& net = {}, std::int32_t age = 0) {
  index.Add(title, name, age, net);
}

TConZip& AddZip(TConIndex& index, const std::string& name, std::int32_t age = 0) {
  index.Zips.push_back(std::make_unique<TConZip>());
  TConZip& zip = *index.Zips.back();
  zip.FileName = name;
  zip.FileAge = age;
  return zip;
}

// --- cindex.dat ----------------------------------------------------------------

class ConIndexFile : public ::testing::Test {
 protected:
  std::string Saved(const TConIndex& index) {
    index.Save(Path);
    return test::ReadFile(Path);
  }
  bool LoadBytes(TConIndex& index, const std::string& bytes) {
    test::WriteFile(Path, bytes);
    return index.Load(Path);
  }

  test::TTempEnvironment Env;
  test::TRecordingFrontEnd FrontEnd;
  std::string Path = Env.Root() + "cindex.dat";
};

TEST_F(ConIndexFile, EmptyIndexIsEightZeroBytes) {
  TConIndex index;
  EXPECT_EQ(Saved(index), std::string(8, '\0'));
  EXPECT_EQ(index.Count(), 0);
}

TEST_F(ConIndexFile, OneStructureFillsOneSlot) {
  TConIndex index;
  test::TTestMolecule molecule({5, 7}, {{0, 1}});
  TNet net;
  net.Build(molecule.Molecule);
  AddRecord(index, "c:\\x.cif", "ABC", std::move(net), 5);
  const std::string bytes = Saved(index);
  const std::string records = std::string("\1\0\0\0\5\0\0\0\3\0\0\0ABC\x08\0\0\0c:\\x.cif", 27) +
                              std::string("\2\0\0\0\0\0\7\1\0\5\1\0\0\0\1\0\1\0\0\0\0\0", 22) +
                              std::string(4, '\0');
  ASSERT_EQ(bytes.size(), 820u);
  EXPECT_EQ(bytes.substr(0, records.size()), records);
  EXPECT_EQ(bytes.substr(records.size()), std::string(820 - records.size(), '\0'));
}

TEST_F(ConIndexFile, ReadBackKeepsNamesAndTiesMembersToTheirArchive) {
  TConIndex index;
  AddRecord(index, "/Data/Mixed.CIF", "T1", NetOf("CO", {{0, 1}}), 9);
  TConZip& zip = AddZip(index, "/Data/Set.ZIP", 4);
  AddRecord(zip.Members, "Run/A.cif", "T2", NetOf("C", {}));
  AddRecord(zip.Members, "Run/B.ins", "T3");
  index.Save(Path);

  TConIndex back;
  back.Load(Path);
  ASSERT_EQ(back.Files.size(), 1u);
  EXPECT_EQ(back.Files[0].FileName, "/Data/Mixed.CIF");
  EXPECT_EQ(back.Files[0].FileAge, 9);
  EXPECT_EQ(back.Files[0].NodeCount(), 2);
  EXPECT_EQ(back.Files[0].Zip, nullptr);
  ASSERT_EQ(back.Zips.size(), 1u);
  const TConZip& backZip = *back.Zips[0];
  EXPECT_EQ(backZip.FileName, "/Data/Set.ZIP");
  EXPECT_EQ(backZip.FileAge, 4);
  ASSERT_EQ(backZip.Members.Files.size(), 2u);
  EXPECT_EQ(backZip.Members.Files[1].FileName, "Run/B.ins");
  EXPECT_EQ(backZip.Members.Files[0].Zip, &backZip);
  EXPECT_EQ(ConHitFileName(backZip.Members.Files[0]), "Run/A.cif{/Data/Set.ZIP}");
  EXPECT_EQ(back.Count(), 3);
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

// The bytes the stored form has for `index`'s file records, written field by field
// with TNet::Write, followed by an empty archive list.
std::string StoredForm(const std::vector<std::pair<std::string, TNet>>& records) {
  TIniStream stream;
  stream.WriteInt(static_cast<std::int32_t>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) {
    stream.WriteInt(static_cast<std::int32_t>(i));
    stream.WriteString(records[i].first);
    stream.WriteString("/set/" + std::to_string(i) + ".cif");
    records[i].second.Write(stream);
  }
  stream.WriteInt(0);
  return std::string(stream.Bytes());
}

bool SameNet(const TNet& a, const TNet& b) {
  if (a.Nodes.size() != b.Nodes.size() || a.ElementBits != b.ElementBits) return false;
  for (std::uint32_t i = 0; i < a.Nodes.size(); ++i) {
    if (a.Nodes[i].Element != b.Nodes[i].Element) return false;
    const auto x = a.Neighbours(i), y = b.Neighbours(i);
    if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
  }
  return true;
}

TEST_F(ConIndexFile, RealNetsSaveAndLoadByteForByteAcrossTheReadWindow) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TOrganiser organiser(nullptr, ProgramFolder());
  TMolecule& molecule = *organiser.NewMolecule();
  std::vector<std::pair<std::string, TNet>> distinct;
  for (const std::string& path : test::SharedStructureFiles(data))
    if (ReadConStructure(path, path, molecule) == TConRead::Read)
      distinct.emplace_back(molecule.Title, TNet()).second.Build(molecule);
  // A net too large for one byte per position, with a node of more neighbours than
  // one byte counts, and one without nodes.
  TBondList star;
  for (int i = 1; i <= 300; ++i) star.emplace_back(0, i);
  distinct.emplace_back("STAR", NetOf(std::string(301, 'C'), star));
  distinct.emplace_back("", TNet());
  // Repeated until the records fill several of the stream's read windows.
  std::vector<std::pair<std::string, TNet>> records;
  while (records.size() < 100 || StoredForm(records).size() < 3 * TIniStream::FileWindowSize)
    records.insert(records.end(), distinct.begin(), distinct.end());
  TConIndex index;
  for (std::size_t i = 0; i < records.size(); ++i)
    index.Add(records[i].first, "/set/" + std::to_string(i) + ".cif", static_cast<std::int32_t>(i),
              records[i].second);
  const std::string stored = StoredForm(records);
  const std::string bytes = Saved(index);
  ASSERT_EQ(bytes.size(), records.size() * RecordSize);
  EXPECT_EQ(bytes.substr(0, stored.size()), stored);

  TConIndex back;
  ASSERT_TRUE(back.Load(Path));
  ASSERT_EQ(back.Files.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(back.Files[i].Title, records[i].first) << i;
    EXPECT_EQ(back.Files[i].FileAge, static_cast<std::int32_t>(i));
    EXPECT_TRUE(SameNet(back.NetOf(back.Files[i]), records[i].second)) << i;
  }
  const std::string again = Env.Root() + "again.dat";
  back.Save(again);
  EXPECT_EQ(test::ReadFile(again), bytes);
  // Nets freed after the search: the texts stay; nets and saving are refused.
  back.DropNets();
  ASSERT_EQ(back.Files.size(), records.size());
  EXPECT_EQ(back.Files.back().Title, records.back().first);
  EXPECT_FALSE(back.NetsKept());
  EXPECT_THROW(back.NetOf(back.Files[0]), std::logic_error);
  EXPECT_THROW(back.Save(again), std::logic_error);

  // Without the nets: the same records, which are not to be saved.
  TConIndex titles;
  ASSERT_TRUE(titles.Load(Path, TConParts::Texts));
  ASSERT_EQ(titles.Files.size(), records.size());
  EXPECT_EQ(titles.Files.back().FileName, back.Files.back().FileName);
  EXPECT_FALSE(titles.NetsKept());
  EXPECT_THROW(titles.Save(again), std::logic_error);
  // Or only those whose titles hold a text, in their order.
  std::vector<std::string> holding;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].first.find("STAR") != std::string::npos)
      holding.push_back("/set/" + std::to_string(i) + ".cif");
  ASSERT_TRUE(titles.Load(Path, TConParts::Texts, "STAR"));
  std::vector<std::string> kept;
  for (const TConFile& file : titles.Files) kept.emplace_back(file.FileName);
  EXPECT_EQ(kept, holding);
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(ConIndexFile, DamagedFilesShowOneBoxAndKeepTheRecordsReadWhole) {
  TConIndex good;
  AddRecord(good, "/a.cif", "A", NetOf("CC", {{0, 1}}));
  TIniStream stream;
  good.Write(stream);
  const std::string oneFile(stream.Bytes().substr(0, stream.Bytes().size() - 4));
  TConIndex withZip;
  AddRecord(withZip, "/a.cif", "A", NetOf("CC", {{0, 1}}));
  TConZip& zip = AddZip(withZip, "/set.zip", 4);
  AddRecord(zip.Members, "m1.cif", "M1", NetOf("C", {}));
  AddRecord(zip.Members, "m2.cif", "M2", NetOf("C", {}));
  TIniStream zipStream;
  withZip.Write(zipStream);
  const std::string zipBytes(zipStream.Bytes());

  struct TCase {
    const char* Name;
    std::string Bytes;
    std::size_t FilesKept;
    std::size_t ZipsKept = 0;
  } cases[] = {
      {"file count beyond the data", std::string("\xff\xff\xff\x0f", 4) + std::string(20, '\0'), 0},
      {"negative archive count", oneFile + std::string("\xff\xff\xff\xff", 4), 1},
      // An archive record whose member index claims an archive of its own.
      {"archive inside an archive",
       oneFile + std::string("\1\0\0\0\2\0\0\0/z\0\0\0\0\0\0\0\0\1\0\0\0", 22) +
           std::string(40, '\0'),
       1},
      // A record the end broke into is left out, so that the update reads it again.
      {"cut short in a record", oneFile.substr(0, oneFile.size() - 3), 0},
      // An archive whose members were not all read is left out whole: with its age
      // kept, its missing members would never be read again.
      {"cut short in an archive's second member", zipBytes.substr(0, zipBytes.size() - 7), 1},
      {"negative name length", std::string("\1\0\0\0\0\0\0\0\xff\xff\xff\xff", 12) + oneFile, 0},
  };
  for (const TConParts parts : {TConParts::All, TConParts::Texts})
    for (const TCase& c : cases) {
      FrontEnd.Messages.clear();
      TConIndex index;
      test::WriteFile(Path, c.Bytes);
      EXPECT_FALSE(index.Load(Path, parts)) << c.Name;
      EXPECT_EQ(index.Files.size(), c.FilesKept) << c.Name;
      EXPECT_EQ(index.Zips.size(), c.ZipsKept) << c.Name;
      EXPECT_EQ(FrontEnd.CountMessages(MsgSODE), 1) << c.Name;
      for (const auto& zip : index.Zips) EXPECT_TRUE(zip->Members.Zips.empty()) << c.Name;
    }
}

TEST_F(ConIndexFile, NeighbourOutsideItsNetFailsTheLoad) {
  // One record with a one-node net whose node names neighbour 3.
  const std::string bytes = std::string("\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16) +
                            std::string("\1\0\0\0\0\0\1\1\0\0\0\3\0", 13) + std::string(4, '\0');
  TConIndex index;
  EXPECT_THROW(LoadBytes(index, bytes), EListIndexError);
  EXPECT_THROW(index.Load(Path, TConParts::Texts), EListIndexError);
  EXPECT_THROW(index.Load(Env.Root() + "missing.dat"), EFileOpenError);
  // The records before it stay, for the rebuild to start from.
  TConIndex good;
  AddRecord(good, "/a.cif", "A", NetOf("CC", {{0, 1}}));
  const std::string goodRecord = Saved(good).substr(4, 41);
  const std::string two =
      std::string("\2\0\0\0", 4) + goodRecord + bytes.substr(4, 25) + std::string(4, '\0');
  for (const TConParts parts : {TConParts::All, TConParts::Texts}) {
    test::WriteFile(Path, two);
    EXPECT_THROW(index.Load(Path, parts), EListIndexError);
    ASSERT_EQ(index.Files.size(), 1u);
    EXPECT_EQ(index.Files[0].FileName, "/a.cif");
  }
}

TEST_F(ConIndexFile, APositionOutsideItsNetIsFoundWhereverItStandsInItsList) {
  // A chain of three atoms; its three neighbour lists end its record, before the
  // count of archives.
  TConIndex chain;
  AddRecord(chain, "/c.cif", "C", NetOf("CCC", {{0, 1}, {1, 2}}));
  TIniStream stream;
  chain.Write(stream);
  const std::string saved(stream.Bytes());
  const std::string head = saved.substr(0, saved.size() - 4 - 20);
  const auto list = [](std::vector<std::int16_t> positions) {
    std::string bytes(4 + 2 * positions.size(), '\0');
    const auto count = static_cast<std::int32_t>(positions.size());
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, positions.data(), 2 * positions.size());
    return bytes;
  };
  // The middle atom is numbered last.
  ASSERT_EQ(head + list({2}) + list({2}) + list({1, 0}) + std::string(4, '\0'), saved);
  struct TCase {
    const char* Name;
    std::string Lists;
    std::string Error;         // none: the record loads
    std::size_t SecondDegree;  // what the second node's list holds when it loads
  };
  const std::vector<TCase> cases = {
      {"as saved", list({2}) + list({2}) + list({1, 0}), "", 1},
      // The first list's bytes are followed by a count of 4: not a position of it.
      {"a short list before a longer one", list({2}) + list({0, 2, 0, 2}) + list({1, 0}), "", 4},
      {"first of three", list({5, 0, 2}) + list({2}) + list({1, 0}), "(5)", 0},
      {"last of four", list({2}) + list({0, 2, 0, 3}) + list({1, 0}), "(3)", 0},
      {"the second of two", list({2}) + list({2}) + list({1, 4}), "(4)", 0},
      {"negative", list({2}) + list({0, -2}) + list({1, 0}), "(-2)", 0},
      {"sixth of a long list", list({2}) + list({0, 2, 0, 2, 0, 9}) + list({1, 0}), "(9)", 0},
  };
  for (const TConParts parts : {TConParts::All, TConParts::Texts})
    for (const TCase& c : cases) {
      test::WriteFile(Path, head + c.Lists + std::string(4, '\0'));
      TConIndex index;
      std::string error;
      try {
        EXPECT_TRUE(index.Load(Path, parts)) << c.Name;
      } catch (const EListIndexError& e) {
        error = e.what();
      }
      if (c.Error.empty()) {
        EXPECT_EQ(error, "") << c.Name;
        ASSERT_EQ(index.Files.size(), 1u) << c.Name;
        if (parts == TConParts::All) {
          EXPECT_EQ(index.NetOf(index.Files[0]).Neighbours(1).size(), c.SecondDegree) << c.Name;
        }
      } else {
        EXPECT_EQ(error, "List index out of bounds " + c.Error) << c.Name;
      }
    }
}

// --- searches ------------------------------------------------------------------

TEST(ConIndexSearch, TitlesAreMatchedAsTheyStand) {
  test::TRecordingFrontEnd frontEnd;
  TConIndex index;
  for (const char* title : {"NICKEL COMPLEX", "TIN CHLORIDE", "Ni salt", "BIS(NI)"})
    AddRecord(index, std::string("/") + title, title);
  TConHits hits;
  index.SearchTitle("NI", hits, false);
  Strings names;
  for (const TConFile* hit : hits) names.push_back(std::string(hit->Title));
  EXPECT_EQ(names, (Strings{"NICKEL COMPLEX", "BIS(NI)"}));
}

TEST(ConIndexSearch, FilesFirstThenArchivesAndCancelKeepsTheHitsSoFar) {
  test::TRecordingFrontEnd frontEnd;
  TConIndex index;
  for (int i = 0; i < 6; ++i) AddRecord(index, "/f" + std::to_string(i), "", NetOf("CO", {{0, 1}}));
  TConZip& zip = AddZip(index, "/z.zip");
  AddRecord(zip.Members, "m.cif", "", NetOf("OCC", {{0, 1}, {1, 2}}));
  TNet query = NetOf("OC", {{0, 1}});

  TConHits hits;
  index.SearchStructure(nullptr, query, false, hits);
  ASSERT_EQ(hits.size(), 7u);
  EXPECT_EQ(ConHitFileName(*hits.back()), "m.cif{/z.zip}");

  // Cancel at the second checkpoint (record 2): records 0 and 1 were searched.
  hits.clear();
  frontEnd.Checkpoints = 0;
  frontEnd.CancelAtCheckpoint = 2;
  index.SearchStructure(nullptr, query, false, hits);
  EXPECT_EQ(hits.size(), 2u);

  // An empty query returns before any progress window.
  frontEnd.ProgressCalls.clear();
  TNet empty;
  index.SearchStructure(nullptr, empty, false, hits);
  EXPECT_TRUE(frontEnd.ProgressCalls.empty());
}

// --- update --------------------------------------------------------------------

std::string InsWithAtoms(const std::string& title, const std::string& atoms) {
  return "TITL " + title + "\nCELL 0.71 10 10 10 90 90 90\nSFAC C O N\n" + atoms + "END\n";
}
const std::string CarbonMonoxide = "C1 1 0.1 0.1 0.1\nO1 2 0.21 0.1 0.1\n";
const std::string Cyanide = "C1 1 0.1 0.1 0.1\nN1 3 0.21 0.1 0.1\n";

class ConIndexUpdate : public test::TConUpdateFixture {
 protected:
  // Saves the cell index as the one index file and updates from it.
  bool Update(TUpdateCounts* counts = nullptr) {
    Cells.Save(IndexPath);
    FrontEnd.Memo.clear();
    return Index.Update({IndexPath}, *Molecule, Shell, nullptr, true, nullptr, false, nullptr,
                        counts);
  }
};

// Added, changed, skipped, unreadable, unchanged, as a summary counts them.
std::vector<std::int64_t> CountsOf(const TUpdateCounts& counts) {
  return {counts.Added, counts.Changed, counts.Skipped, counts.Unreadable, counts.Unchanged};
}

TEST_F(ConIndexUpdate, NewChangedAndUnchangedFiles) {
  const std::string first = Write("a.ins", InsWithAtoms("nickel", CarbonMonoxide));
  const std::string noCell = Write("b.cif", "data_b\n_cell_length_a 10\n");
  AddCellFile(first, 10);
  AddCellFile(noCell, 10);
  AddCellFile(Env.Root() + "gone.ins", 10);
  TUpdateCounts counts;
  ASSERT_TRUE(Update(&counts));
  EXPECT_EQ(CountsOf(counts), (std::vector<std::int64_t>{1, 0, 1, 1, 0}));
  ASSERT_EQ(Index.Files.size(), 1u);
  EXPECT_EQ(Index.Files[0].Title, "NICKEL");
  EXPECT_EQ(Index.Files[0].FileAge, 10);
  EXPECT_EQ(Index.Files[0].NodeCount(), 2);
  EXPECT_EQ(FrontEnd.Memo, Strings{"Cannot load: " + noCell}) << "a missing file says nothing";

  // Unchanged stamps: nothing is read again, even though the text changed. The file
  // that could not be read has no record, so it is tried again.
  Write("a.ins", InsWithAtoms("other", ""));
  ASSERT_TRUE(Update(&counts));
  EXPECT_EQ(CountsOf(counts), (std::vector<std::int64_t>{0, 0, 1, 1, 1}));
  EXPECT_EQ(Index.Files[0].NodeCount(), 2);
  EXPECT_EQ(FrontEnd.Memo, Strings{"Cannot load: " + noCell});

  // A new stamp: the net is rebuilt, the title stays.
  Write("a.ins", InsWithAtoms("other", Cyanide + "C2 1 0.3 0.1 0.1\n"));
  Cells.Files[0]->FileAge = 11;
  ASSERT_TRUE(Update(&counts));
  EXPECT_EQ(CountsOf(counts), (std::vector<std::int64_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(Index.Files[0].NodeCount(), 3);
  EXPECT_EQ(Index.Files[0].Title, "NICKEL");
  EXPECT_EQ(Index.Files[0].FileAge, 11);
}

TEST_F(ConIndexUpdate, ABoxAboutOneStructureIsALogLineNamingItAndTheUpdateGoesOn) {
  // A short last atom row: the reader's "Some error(s) on structure loading." box.
  const std::string broken =
      Write("broken.cif",
            "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
            "_atom_site_fract_y\n_atom_site_fract_z\nC1 C 0.1 0.1\n");
  const std::string good = Write("good.ins", InsWithAtoms("good", CarbonMonoxide));
  AddCellFile(broken, 10);
  AddCellFile(good, 10);
  TUpdateCounts counts;
  ASSERT_TRUE(Update(&counts));
  EXPECT_EQ(counts.Messages, 1);
  EXPECT_TRUE(FrontEnd.Messages.empty());
  EXPECT_EQ(FrontEnd.Memo, (Strings{std::string(MsgStructureLoadErrors) + " " + broken,
                                    "Cannot load: " + broken}));
  ASSERT_EQ(Index.Files.size(), 1u);
  EXPECT_EQ(Index.Files[0].FileName, good);
}

TEST_F(ConIndexUpdate, ChangedFileThatIsUnreadableOrGone) {
  const std::string cif = Write("c.cif", "data_c\n");  // no cell: the reader returns 0
  const std::string ins = Write("d.ins", InsWithAtoms("d", CarbonMonoxide));
  AddRecord(Index, cif, "OLD C", NetOf("C", {}), 1);
  AddRecord(Index, ins, "OLD D", NetOf("C", {}), 1);
  AddCellFile(cif, 2);
  AddCellFile(ins, 2);
  ::unlink(ins.c_str());
  ASSERT_TRUE(Update());
  // Reader returned 0: new stamp, net of what it left (nothing), title kept.
  EXPECT_EQ(Index.Files[0].FileAge, 2);
  EXPECT_EQ(Index.Files[0].NodeCount(), 0);
  EXPECT_EQ(Index.Files[0].Title, "OLD C");
  // Reader error: the record stays as it was, so the next update tries again.
  EXPECT_EQ(Index.Files[1].FileAge, 1);
  EXPECT_EQ(Index.Files[1].NodeCount(), 1);
  EXPECT_EQ(FrontEnd.Memo, (Strings{"Cannot load: " + cif, "Cannot load: " + ins}));
}

TEST_F(ConIndexUpdate, ArchivesWithTheSameMemberNameKeepTheirOwnStructures) {
  const std::string one = Env.Root() + "one.zip", two = Env.Root() + "two.zip";
  test::WriteArchive(one, {{"work/final.ins", InsWithAtoms("first", CarbonMonoxide)}});
  test::WriteArchive(
      two, {{"work/final.ins", InsWithAtoms("second", Cyanide)}, {"work/notes.txt", "notes\n"}});
  AddCellZip(one, 3, {"work/final.ins"});
  AddCellZip(two, 3, {"work/final.ins"});
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Zips.size(), 2u);
  for (const auto& zip : Index.Zips) ASSERT_EQ(zip->Members.Files.size(), 1u) << zip->FileName;
  EXPECT_EQ(Index.Zips[0]->Members.Files[0].Title, "FIRST");
  EXPECT_EQ(Index.Zips[1]->Members.Files[0].Title, "SECOND");
  EXPECT_EQ(ConHitFileName(Index.Zips[1]->Members.Files[0]), "work/final.ins{" + two + "}");
  EXPECT_EQ(Index.Zips[1]->FileAge, 3);
  EXPECT_EQ(Index.Count(), 2);
}

TEST_F(ConIndexUpdate, ArchivesWithoutMembersOrThatCannotBeListed) {
  // The tool lists a file that is no archive without members; one that is gone
  // cannot be listed at all.
  const std::string notAnArchive = Write("text.zip", "not an archive\n");
  const std::string broken = Env.Root() + "gone.zip";
  AddCellZip(Env.Root() + "nothing-inside.zip", 5, {});  // never opened: it need not exist
  AddCellZip(notAnArchive, 5, {"x.cif"});
  AddCellZip(broken, 5, {"x.cif"});
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Zips.size(), 2u) << "an archive that could not be listed is not recorded";
  EXPECT_EQ(Index.Zips[0]->FileName, Env.Root() + "nothing-inside.zip");
  EXPECT_EQ(Index.Zips[1]->FileName, notAnArchive);
  for (const auto& zip : Index.Zips) {
    EXPECT_EQ(zip->FileAge, 5);
    EXPECT_TRUE(zip->Members.Files.empty());
  }
  EXPECT_EQ(FrontEnd.Memo, Strings{"Cannot list the archive: " + broken});

  // A recorded archive that can no longer be listed keeps its members and old stamp.
  TConZip& known = AddZip(Index, broken, 4);
  AddRecord(known.Members, "x.cif", "X");
  ASSERT_TRUE(Update());
  EXPECT_EQ(known.FileAge, 4);
  EXPECT_EQ(known.Members.Files.size(), 1u);
}

TEST_F(ConIndexUpdate, MoleculeTooLargeForAStoredNetIsLeftOut) {
  // Node numbers are stored in 16 bits: 32,768 atoms, 3 Angstrom apart, cannot be held.
  // (Labels repeat: the reader takes names of up to four characters.)
  std::string atoms;
  for (int i = 0; i < MaxNetNodes + 1; ++i)
    atoms += "C1 1 " + std::to_string(0.3 * (i % 32)) + " " + std::to_string(0.3 * (i / 32 % 32)) +
             " " + std::to_string(0.3 * (i / 1024)) + "\n";
  const std::string large =
      Write("large.ins", "TITL large\nCELL 0.71 10 10 10 90 90 90\nSFAC C\n" + atoms + "END\n");
  AddCellFile(large, 1);
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Index.Files.empty());
  EXPECT_EQ(FrontEnd.Memo, Strings{"Too many atoms for the connectivity index: " + large});
}

TEST_F(ConIndexUpdate, AtomsPiledAtOnePointAreLeftOutAndTheUpdateGoesOn) {
  // More atoms in one place than any structure holds: their pairs are never compared.
  std::string atoms;
  for (std::size_t i = 0; i <= MaxAtomsPerBondCube; ++i) atoms += "C1 1 0.5 0.5 0.5\n";
  const std::string piled =
      Write("piled.ins", "TITL piled\nCELL 0.71 10 10 10 90 90 90\nSFAC C\n" + atoms + "END\n");
  AddCellFile(piled, 1);
  AddCellFile(Write("co.ins", InsWithAtoms("co.ins", CarbonMonoxide)), 1);
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Files.size(), 1u);
  EXPECT_EQ(FrontEnd.Memo,
            Strings{"Too many atoms too close together for the connectivity index: " + piled});
}

TEST_F(ConIndexUpdate, CancelKeepsWhatWasDone) {
  for (const char* name : {"p.ins", "q.ins", "r.ins"})
    AddCellFile(Write(name, InsWithAtoms(name, CarbonMonoxide)), 1);
  // Cancel at the look before the second file, which moves the bar to 1.
  FrontEnd.OnCheckpoint = [this](int number) {
    if (FrontEnd.ProgressCalls.back() == "position 1") FrontEnd.CancelAtCheckpoint = number;
  };
  EXPECT_FALSE(Update());
  EXPECT_EQ(Index.Files.size(), 1u);
}

TEST_F(ConIndexUpdate, CancelWhileAnArchivesMembersAreReadKeepsItsRecordAsItWas) {
  const std::string archive = Env.Root() + "big.zip";
  std::vector<test::TEntry> members;
  std::vector<std::string> names;
  for (int k = 0; k < 1000; ++k) {
    names.push_back("m" + std::to_string(k) + ".ins");
    members.push_back({names.back(), InsWithAtoms("m", CarbonMonoxide)});
  }
  test::WriteArchive(archive, members);
  AddCellZip(archive, 3, names);
  // Cancel once the tool has extracted the copies and ended (the run waits for it,
  // looking at Cancel meanwhile): then only the reading is left.
  const std::string copy = Shell.WorkingFolder + "m0.ins";
  const std::string children = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
  int cancelledAt = 0;
  FrontEnd.OnCheckpoint = [&](int call) {
    if (cancelledAt == 0 && std::filesystem::exists(copy) && test::ReadFile(children).empty())
      FrontEnd.CancelAtCheckpoint = cancelledAt = call;
  };
  EXPECT_FALSE(Update());
  ASSERT_GT(cancelledAt, 0) << "the copies were never read";
  EXPECT_TRUE(Index.Zips.empty()) << "a new archive cancelled half read is not recorded";
}

TEST_F(ConIndexUpdate, AnArchivesMembersReadTogetherKeepTheirOrderInRecordsAndLog) {
  const std::string archive = Env.Root() + "set.zip";
  std::vector<test::TEntry> members;
  std::vector<std::string> names;
  Strings titles, memo;
  // A short last atom row: two log lines, the reader's box and the failure.
  const std::string broken =
      "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\nC1 C 0.1 0.1\n";
  for (int k = 0; k < 250; ++k) {
    // Every 25th, from the eighth on, is such a CIF: several between two looks at Cancel.
    const bool bad = k % 25 == 7;
    names.push_back("run" + std::to_string(k % 3) + "/m" + std::to_string(k) +
                    (bad ? ".cif" : ".ins"));
    if (bad) {
      members.push_back({names.back(), broken});
      memo.push_back(std::string(MsgStructureLoadErrors) + " " + names.back());
      memo.push_back(MsgCannotLoad + names.back());
    } else {
      members.push_back({names.back(), InsWithAtoms("m" + std::to_string(k), CarbonMonoxide)});
      titles.push_back("M" + std::to_string(k));
    }
  }
  test::WriteArchive(archive, members);
  AddCellZip(archive, 3, names);
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Zips.size(), 1u);
  Strings kept;
  for (const auto& member : Index.Zips[0]->Members.Files) kept.emplace_back(member.Title);
  EXPECT_EQ(kept, titles);
  EXPECT_EQ(FrontEnd.Memo, memo);
}

TEST_F(ConIndexUpdate, FollowsTheCellIndexToResMembersAndTheCifSwitch) {
  // A CIF whose atom row goes on over two lines: only the full parser reads it.
  const std::string cif = Write(
      "e.cif",
      "data_e\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.1\n 0.1\nO1 0.21 0.1 0.1\n");
  AddCellFile(cif, 1);
  Cells.Save(IndexPath);
  EXPECT_TRUE(Index.Update({IndexPath}, *Molecule, Shell, nullptr, false));
  EXPECT_TRUE(Index.Files.empty());
  FrontEnd.Messages.clear();
  ASSERT_TRUE(Index.Update({IndexPath}, *Molecule, Shell, nullptr, true));
  ASSERT_EQ(Index.Files.size(), 1u);
  EXPECT_EQ(Index.Files[0].NodeCount(), 2);
  EXPECT_TRUE(FrontEnd.Messages.empty());

  // An archive's .res members are read when the cell index holds one of them.
  Cells.Files.clear();
  const std::string run = Env.Root() + "run.zip";
  test::WriteArchive(run, {{"a.res", InsWithAtoms("refined", CarbonMonoxide)},
                           {"a.ins", InsWithAtoms("start", Cyanide)}});
  AddCellZip(run, 3, {"a.ins"});
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Zips.size(), 1u);
  ASSERT_EQ(Index.Zips[0]->Members.Files.size(), 1u);
  EXPECT_EQ(Index.Zips[0]->Members.Files[0].Title, "START");
  Cells.Zips.clear();
  AddCellZip(run, 4, {"a.res", "a.ins"});
  ASSERT_TRUE(Update());
  Strings titles;
  for (const auto& member : Index.Zips[0]->Members.Files) titles.emplace_back(member.Title);
  EXPECT_EQ(titles, (Strings{"REFINED", "START"}));
}

TEST_F(ConIndexUpdate, AMemberThatCannotBeExtractedIsNamedAndAFullFolderKeepsTheRecord) {
  // Long enough that a folder taking 4 kB a file cannot hold the copies.
  auto padded = [](const std::string& title, const std::string& atoms) {
    std::string text = InsWithAtoms(title, atoms);
    while (text.size() < 8000) text += "REM after the end, padding that compresses well\n";
    return text;
  };
  const std::string set = Env.Root() + "set.zip";
  test::WriteArchiveWithZipTool(
      set, {{"bad.ins", padded("bad", Cyanide), {"-P", "secret"}, test::MethodDeflated},
            {"a.ins", padded("first", CarbonMonoxide), {}, test::MethodDeflated},
            {"b.ins", padded("second", Cyanide), {"-Z", "bzip2"}, test::MethodBzip2}});
  AddCellZip(set, 3, {"bad.ins", "a.ins", "b.ins"});
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Zips.size(), 1u);
  Strings titles;
  for (const auto& member : Index.Zips[0]->Members.Files) titles.emplace_back(member.Title);
  EXPECT_EQ(titles, (Strings{"FIRST", "SECOND"}));
  EXPECT_EQ(FrontEnd.Memo, Strings{"Cannot extract the archive member: bad.ins{" + set + "}"});
  TIniStream saved;
  Index.Write(saved);
  const std::string before(saved.Bytes());

  // Changed, and a new archive beside it, while no copy fits the temporary folder: the
  // known record keeps its stamp and members, the new archive is not recorded.
  const std::string added = Env.Root() + "added.zip";
  test::WriteArchive(added, {{"c.ins", padded("third", CarbonMonoxide)}});
  Cells.Zips.clear();
  AddCellZip(set, 4, {"a.ins", "b.ins"});
  AddCellZip(added, 4, {"c.ins"});
  {
    const test::TFileSizeLimit full(4096);
    ASSERT_TRUE(Update());
  }
  EXPECT_EQ(FrontEnd.Memo, (Strings{"Cannot process ZIP: " + set, "Cannot process ZIP: " + added}));
  TIniStream after;
  Index.Write(after);
  EXPECT_EQ(std::string(after.Bytes()), before);

  // With room again, both are read.
  ASSERT_TRUE(Update());
  ASSERT_EQ(Index.Zips.size(), 2u);
  EXPECT_EQ(Index.Zips[0]->FileAge, 4);
  EXPECT_EQ(Index.Count(), 3);
}

}  // namespace
}  // namespace karven
