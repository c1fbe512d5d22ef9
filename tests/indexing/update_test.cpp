// The index update on real folder trees: what is found, what is logged, what a
// second run does, the size limit, Cancel, and archives through the real unzip tool.
#include "indexing/update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "geometry/niggli.h"
#include "indexing/cleanup.h"
#include "indexing/zips.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "storage/ciffile.h"
#include "support/cells.h"
#include "support/recording_frontend.h"
#include "support/shared_data.h"
#include "support/structure_texts.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::TRecordingFrontEnd;
using test::TTempEnvironment;
using test::WriteFile;

using test::CifText;
using test::InsText;

void SetTime(const std::string& path, long seconds) {
  ASSERT_TRUE(test::SetFileTime(path, seconds)) << path;
}

class UpdateTest : public ::testing::Test {
 protected:
  UpdateTest() : tree(PathKey(env.Root()) + "/tree/") {
    shell.ToolFolder = ProgramFolder();
    shell.SetWorkingFolder(env.Root() + "tmp/");
    fs::create_directories(env.Root() + "tmp");
  }

  bool Update(std::int64_t limit = SizeLimitFromMegabytes(DefaultLimitMegabytes)) {
    return UpdateIndex(index, false, tree, nullptr, limit);
  }
  bool Update(const TReadOptions& options) {
    return UpdateIndex(index, false, tree, nullptr, SizeLimitFromMegabytes(DefaultLimitMegabytes),
                       options);
  }

  // The log above its last line, which must be the update's summary.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines = frontEnd.Memo;
    if (lines.empty() || (lines.back().rfind(MsgUpdateSummary, 0) != 0 &&
                          lines.back().rfind(MsgUpdateCancelledSummary, 0) != 0)) {
      ADD_FAILURE() << "the log does not end with the update's summary";
      return lines;
    }
    lines.pop_back();
    return lines;
  }
  // The log's last line.
  std::string Summary() const { return frontEnd.Memo.empty() ? "" : frontEnd.Memo.back(); }

  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  std::string tree;
  TZipShell shell;
  TCifIndex index{&shell};
};

TEST_F(UpdateTest, FindsStructureFilesAsTheWalkMeetsThem) {
  WriteFile(tree + "a.ins", InsText(10));
  WriteFile(tree + "b.CIF", CifText(11));  // extensions in any letter case
  WriteFile(tree + "sub/c.cif", CifText(12));
  WriteFile(tree + "sub/deeper/d.ins", InsText(13));
  WriteFile(tree + "e.res", InsText(14));        // result files are never indexed
  WriteFile(tree + ".hidden.cif", CifText(15));  // hidden file
  WriteFile(tree + ".hid/f.cif", CifText(16));   // in a hidden folder
  fs::create_directories(tree + "folder.cif");   // a folder is no file
  WriteFile(tree + "rejected.cif", "data_x\n");  // no cell: not indexed, nothing said
  WriteFile(env.Root() + "outside/g.cif", CifText(17));
  fs::create_directory_symlink(env.Root() + "outside", tree + "linked");  // not entered
  fs::create_symlink(env.Root() + "outside/g.cif", tree + "h.cif");       // taken as its target

  ASSERT_TRUE(Update());

  // INS files first, then CIF files; in each, a folder's files before its subfolders'.
  const std::vector<std::string> expected = {tree + "a.ins", tree + "sub/deeper/d.ins",
                                             tree + "b.CIF", env.Root() + "outside/g.cif",
                                             tree + "sub/c.cif"};
  std::vector<std::string> names = test::FileNames(index);
  // Within one folder the file system decides the order: compare that folder as a set.
  std::sort(names.begin() + 2, names.begin() + 4);
  std::vector<std::string> wanted = expected;
  std::sort(wanted.begin() + 2, wanted.begin() + 4);
  EXPECT_EQ(names, wanted);
  EXPECT_TRUE(Log().empty()) << "new files are not logged";
  EXPECT_EQ(Summary(),
            "Update summary (files): 5 added, 0 changed, 0 removed, 1 skipped, "
            "0 unreadable, 0 unchanged; messages about single files: 0");
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_GT(index.LastUpdate, 0);
  EXPECT_DOUBLE_EQ(index.Files[0]->Cell.a, 10);
  EXPECT_NE(index.Files[0]->Cell.na, 0) << "the Niggli cell is computed";
}

// A first update whose walk meets a file both as itself and through symlinks, of the
// same kind and of another, records it once, under its own path and as the first phase
// to meet it read it.
TEST_F(UpdateTest, AFirstUpdateRecordsAFileMetThroughSymlinksInTheTreeOnce) {
  WriteFile(tree + "z/real.cif", CifText(10));
  WriteFile(tree + "z/other.ins", InsText(12));
  fs::create_symlink(tree + "z/real.cif", tree + "a.cif");    // met before its target
  fs::create_symlink(tree + "z/real.cif", tree + "z/b.cif");  // in its target's folder
  fs::create_symlink(tree + "z/other.ins", tree + "c.cif");   // an INS file under a CIF name

  ASSERT_TRUE(Update());
  EXPECT_EQ(test::FileNames(index),
            (std::vector<std::string>{tree + "z/other.ins", tree + "z/real.cif"}));
  EXPECT_DOUBLE_EQ(index.Files[0]->Cell.a, 12);
  EXPECT_EQ(Summary(),
            "Update summary (files): 2 added, 0 changed, 0 removed, 0 skipped, "
            "0 unreadable, 3 unchanged; messages about single files: 0");
}

TEST_F(UpdateTest, SecondRunChangesNothingAndATouchedFileIsLoggedAndReadInPlace) {
  WriteFile(tree + "a.cif", CifText(10));
  WriteFile(tree + "b.cif", CifText(11));
  SetTime(tree + "a.cif", 0);
  SetTime(tree + "b.cif", 0);
  ASSERT_TRUE(Update());
  const std::vector<std::string> first = test::FileNames(index);
  const TCifFile* recordB = index.Files[first[0] == tree + "b.cif" ? 0 : 1].get();

  ASSERT_TRUE(Update());
  EXPECT_EQ(test::FileNames(index), first);
  EXPECT_TRUE(Log().empty());

  WriteFile(tree + "b.cif", CifText(20));
  SetTime(tree + "b.cif", 10);
  ASSERT_TRUE(Update());
  EXPECT_EQ(test::FileNames(index), first) << "refreshed in place";
  EXPECT_DOUBLE_EQ(recordB->Cell.a, 20);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "The file has been updated: " + tree + "b.cif",
                       "The old date is: " + FileAgeText(PackFileAge(test::FixedTime)),
                       "The new date is: " + FileAgeText(PackFileAge(test::FixedTime + 10))}));

  // A file that no longer reads as a cell leaves the index when its change is seen.
  WriteFile(tree + "b.cif", "data_x\n");
  SetTime(tree + "b.cif", 20);
  ASSERT_TRUE(Update());
  EXPECT_EQ(test::FileNames(index), std::vector<std::string>{tree + "a.cif"});
}

TEST_F(UpdateTest, TakesOnlyFilesSmallerThanTheLimit) {
  const std::string text = CifText(10);
  WriteFile(tree + "a.cif", text);
  const auto size = static_cast<std::int64_t>(text.size());
  struct TCase {
    std::int64_t limit;
    std::size_t records;
  };
  for (TCase c : {TCase{size, 0}, TCase{size + 1, 1}, TCase{0, 0}}) {
    index.Clear();
    ASSERT_TRUE(Update(c.limit));
    EXPECT_EQ(index.Files.size(), c.records) << "limit " << c.limit;
  }
  // 4,096 MB would overflow 32 bits; in 64 it is a limit like any other.
  EXPECT_EQ(SizeLimitFromMegabytes(4096), 4096LL * 1048576);
  EXPECT_EQ(SizeLimitFromMegabytes(-5), 0);
  EXPECT_GT(SizeLimitFromMegabytes(INT64_MAX), 0);
}

TEST_F(UpdateTest, NeverWalksTheTemporaryFolder) {
  shell.SetWorkingFolder(tree + "tmp");
  WriteFile(tree + "tmp/copy.cif", CifText(10));
  WriteFile(tree + "real.cif", CifText(11));
  ASSERT_TRUE(Update());
  EXPECT_EQ(test::FileNames(index), std::vector<std::string>{tree + "real.cif"});
}

TEST_F(UpdateTest, CancelInTheCifPhaseKeepsWhatWasDone) {
  for (int k = 0; k < 3; ++k) WriteFile(tree + "i" + std::to_string(k) + ".ins", InsText(10 + k));
  for (int k = 0; k < 25; ++k) WriteFile(tree + "c" + std::to_string(k) + ".cif", CifText(20 + k));
  index.LastUpdate = 42;
  // Looks at Cancel: INS file 0 (1), CIF files 0 (2), 10 (3).
  frontEnd.CancelAtCheckpoint = 3;
  EXPECT_FALSE(Update());
  EXPECT_EQ(index.Files.size(), 3u + 10u);
  EXPECT_EQ(index.LastUpdate, 42) << "a cancelled run is no completed update";
  const auto& calls = frontEnd.ProgressCalls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "caption Processing Cif files..."), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "caption Processing Zip files..."), calls.end());
  EXPECT_EQ(calls.back(), "free");
}

TEST_F(UpdateTest, ReadsRecordsThatAnIndexHoldsTwiceByTheFirstOfThem) {
  WriteFile(tree + "a.cif", CifText(10));
  SetTime(tree + "a.cif", 0);
  for (int k = 0; k < 2; ++k) {
    auto record = std::make_unique<TCifFile>();
    record->FileName = tree + "a.cif";
    record->FileAge = 1;  // stale
    index.Files.push_back(std::move(record));
  }
  ASSERT_TRUE(Update());
  ASSERT_EQ(index.Files.size(), 2u);
  EXPECT_EQ(index.Files[0]->FileAge, PackFileAge(test::FixedTime));
  EXPECT_EQ(index.Files[1]->FileAge, 1) << "only the first record of a path is found";
}

// Enough records that the lookup by path grows and drops taken-out places while the
// run adds, changes and removes records.
TEST_F(UpdateTest, ManyRecordsAddedChangedAndRemovedInOneRunAreFoundByTheirPaths) {
  const auto name = [&](int k) { return tree + "f" + std::to_string(1000 + k) + ".cif"; };
  for (int k = 0; k < 60; ++k) {
    WriteFile(name(k), CifText(10 + k));
    SetTime(name(k), 0);
  }
  ASSERT_TRUE(Update());
  ASSERT_EQ(index.Files.size(), 60u);
  // A third no longer give a cell, a third change their cell, and as many again are new.
  for (int k = 0; k < 40; ++k) {
    WriteFile(name(k), k < 20 ? std::string("data_gone\n") : CifText(200 + k));
    SetTime(name(k), 100);
  }
  for (int k = 60; k < 120; ++k) WriteFile(name(k), CifText(10 + k));
  ASSERT_TRUE(Update());
  // The walk gives the folder's order; what matters is each path once, with its cell.
  const auto cells = [&] {
    std::map<std::string, double> byName;
    for (const auto& record : index.Files)
      EXPECT_TRUE(byName.emplace(record->FileName, record->Cell.a).second);
    return byName;
  };
  std::map<std::string, double> expected;
  for (int k = 20; k < 120; ++k) expected[name(k)] = k < 40 ? 200 + k : 10 + k;
  EXPECT_EQ(cells(), expected);
  // And once more unchanged: every path is found, nothing is added twice.
  ASSERT_TRUE(Update());
  EXPECT_EQ(cells(), expected);
}

TEST_F(UpdateTest, BoxesAboutSingleFilesAreLoggedAndTheSummaryCountsEveryFile) {
  for (const char* name : {"unchanged.cif", "changed.cif", "losing.cif"}) {
    WriteFile(tree + name, CifText(10));
    SetTime(tree + name, 0);
  }
  ASSERT_TRUE(Update());
  EXPECT_EQ(Summary(),
            "Update summary (files): 3 added, 0 changed, 0 removed, 0 skipped, "
            "0 unreadable, 0 unchanged; messages about single files: 0");

  WriteFile(tree + "changed.cif", CifText(20));
  SetTime(tree + "changed.cif", 10);
  WriteFile(tree + "losing.cif", "data_x\n");  // no cell any more: its record goes
  SetTime(tree + "losing.cif", 10);
  WriteFile(tree + "new.cif", CifText(11));
  WriteFile(tree + "nocell.cif", "data_x\n");
  WriteFile(tree + "huge.cif", std::string(BytesPerMegabyte + 1, '#'));  // over the limit
  WriteFile(tree + "vanishing.cif", CifText(12));
  // Metric values past the reduction's range: "Cannot evaluate the niggli cell...".
  WriteFile(tree + "odd.cif", CifText(100000));
  const int before = frontEnd.Checkpoints;
  frontEnd.OnCheckpoint = [&](int call) {
    if (call == before + 1) fs::remove(tree + "vanishing.cif");
  };
  ASSERT_TRUE(Update(SizeLimitFromMegabytes(1)));

  // The update went on past the odd file, without a box, and kept its record.
  EXPECT_TRUE(frontEnd.Messages.empty());
  const std::vector<std::string> log = Log();
  EXPECT_EQ(
      std::count(log.begin(), log.end(), std::string(MsgNoNiggliCell) + " " + tree + "odd.cif"), 1)
      << ::testing::PrintToString(log);
  std::vector<std::string> names = test::FileNames(index);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{tree + "changed.cif", tree + "new.cif",
                                             tree + "odd.cif", tree + "unchanged.cif"}));
  EXPECT_EQ(Summary(),
            "Update summary (files): 2 added, 1 changed, 1 removed, 2 skipped, "
            "1 unreadable, 1 unchanged; messages about single files: 1");

  // Outside an update the same cell shows its box.
  TCifFile record;
  record.Cell = index.Files[0]->Cell;
  record.Cell.a = 100000;
  record.ComputeNiggli();
  EXPECT_EQ(frontEnd.MessageTexts(), std::vector<std::string>{MsgNoNiggliCell});
}

TEST_F(UpdateTest, ACancelledRunEndsItsLogWithWhatItDid) {
  for (int k = 0; k < 25; ++k) WriteFile(tree + "c" + std::to_string(k) + ".cif", CifText(10 + k));
  frontEnd.CancelAtCheckpoint = 3;  // the third look, at the 20th file
  ASSERT_FALSE(Update());
  EXPECT_EQ(index.RecordCount(), 20);
  EXPECT_EQ(Summary(),
            "Update cancelled; so far (files): 20 added, 0 changed, 0 removed, 0 skipped, "
            "0 unreadable, 0 unchanged; messages about single files: 0");
}

TEST_F(UpdateTest, FilesThatVanishOrChangeDuringTheRunAreSkipped) {
  WriteFile(tree + "a.ins", InsText(10));
  for (int k = 0; k < 3; ++k) WriteFile(tree + "c" + std::to_string(k) + ".cif", CifText(20 + k));
  // Before the first INS file is read, two CIF files go and one becomes a folder.
  frontEnd.OnCheckpoint = [&](int call) {
    if (call != 1) return;
    fs::remove(tree + "c0.cif");
    fs::remove(tree + "c1.cif");
    fs::create_directory(tree + "c1.cif");
  };
  ASSERT_TRUE(Update());
  EXPECT_EQ(test::FileNames(index), (std::vector<std::string>{tree + "a.ins", tree + "c2.cif"}));
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_TRUE(Log().empty());
}

TEST_F(UpdateTest, PassesOverFoldersAndFilesItMayNotRead) {
  WriteFile(tree + "locked/x.cif", CifText(10));
  WriteFile(tree + "secret.cif", CifText(11));
  WriteFile(tree + "open.cif", CifText(12));
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(env.Root());
        ::chmod((tree + "locked").c_str(), 0);
        ::chmod((tree + "secret.cif").c_str(), 0);
        TRecordingFrontEnd child;
        const bool completed = Update();
        std::_Exit(completed &&
                           test::FileNames(index) == std::vector<std::string>{tree + "open.cif"} &&
                           child.Messages.empty()
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DiscoverFiles, WalksDepthFirstAndPassesOverWhatItCannotEnter) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  const std::string root = PathKey(env.Root()) + "/walk/";
  WriteFile(root + "x/y/deep.cif", "");
  WriteFile(root + "x/mid.cif", "");
  WriteFile(root + "top.cif", "");
  WriteFile(root + "w.zip", "");
  fs::create_directory_symlink(root, root + "x/loop");  // a link back up is not followed
  std::vector<std::string> cifs, zips;
  bool cancel = false;
  EXPECT_TRUE(DiscoverFiles(nullptr, &cancel, root, 1000, "", &cifs, nullptr, &zips));
  EXPECT_EQ(cifs, (std::vector<std::string>{root + "top.cif", root + "x/mid.cif",
                                            root + "x/y/deep.cif"}));
  EXPECT_EQ(zips, std::vector<std::string>{root + "w.zip"});
  cifs.clear();
  EXPECT_TRUE(DiscoverFiles(nullptr, &cancel, root + "missing", 1000, "", &cifs, nullptr, nullptr));
  EXPECT_TRUE(cifs.empty());
}

// More files than one block of the walk's lists holds (65,536), over several folders,
// come back whole and in the walk's order.
TEST(DiscoverFiles, ListsOfManyFilesKeepEveryPathInOrder) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  const std::string root = PathKey(env.Root()) + "/many/";
  std::vector<std::string> expected;
  constexpr int Folders = 2, PerFolder = 33'000;
  for (int f = 0; f < Folders; ++f) {
    const std::string folder = root + std::string(static_cast<std::size_t>(f + 1), 'd') + "/";
    fs::create_directories(folder);
    for (int i = 0; i < PerFolder; ++i) {
      expected.push_back(folder + std::to_string(i * 7919 % 100'003) + ".cif");
      std::ofstream(expected.back()).flush();
    }
  }
  std::vector<std::string> cifs;
  bool cancel = false;
  ASSERT_TRUE(DiscoverFiles(nullptr, &cancel, root, 1000, "", &cifs, nullptr, nullptr));
  // The file system decides the order of the folders and of each folder's files, but
  // a folder's files come one after the other.
  const auto folderOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
  int changes = 0;
  for (std::size_t i = 1; i < cifs.size(); ++i)
    if (folderOf(cifs[i]) != folderOf(cifs[i - 1])) ++changes;
  EXPECT_EQ(changes, Folders - 1);
  std::sort(cifs.begin(), cifs.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(cifs == expected);
}

TEST(MountedDiskRoots, LeavesOutTheKernelsFileSystems) {
  const std::vector<std::string> roots = MountedDiskRoots();
  EXPECT_FALSE(roots.empty());
  for (const char* virtualRoot : {"/proc", "/sys", "/dev", "/dev/pts"})
    EXPECT_EQ(std::find(roots.begin(), roots.end(), virtualRoot), roots.end()) << virtualRoot;
}

// --- what the reading options add ------------------------------------------------

// A legal CIF that the line scanner rejects: each value stands on the line after its name.
std::string CifValuesOnNextLines(double a) {
  return "data_next\n_symmetry_space_group_name_H-M\n'C 2/c'\n_cell_length_a\n" +
         std::to_string(a) +
         "\n_cell_length_b\n11\n_cell_length_c\n12\n_cell_angle_alpha\n90\n"
         "_cell_angle_beta\n100\n_cell_angle_gamma\n90\n";
}

TEST_F(UpdateTest, TheClassicOptionsIndexWhatTheClassicRulesIndexAndNothingMore) {
  WriteFile(tree + "a.ins", InsText(10));
  WriteFile(tree + "b.cif", CifText(11));
  WriteFile(tree + "c.cif", CifValuesOnNextLines(12));
  WriteFile(tree + "d.res", InsText(13));
  WriteFile(tree + "e.tar", "");
  ASSERT_TRUE(Update(ClassicReadOptions));
  EXPECT_EQ(test::FileNames(index), (std::vector<std::string>{tree + "a.ins", tree + "b.cif"}));
  EXPECT_TRUE(index.Zips.empty());
  const TCell classicCif = index.Files[1]->Cell;

  // The defaults add the CIF that only the full parser reads; .res and tar stay out.
  // The file the line scanner read keeps its record to the bit.
  TCifIndex thorough{&shell};
  ASSERT_TRUE(
      UpdateIndex(thorough, false, tree, nullptr, SizeLimitFromMegabytes(DefaultLimitMegabytes)));
  EXPECT_EQ(test::FileNames(thorough),
            (std::vector<std::string>{tree + "a.ins", tree + "b.cif", tree + "c.cif"}));
  const auto fields = [](const TCell& cell) {
    return std::vector<double>{
        cell.a,  cell.b,  cell.c,      cell.alpha, cell.beta,   cell.gamma,          cell.na,
        cell.nb, cell.nc, cell.nalpha, cell.nbeta, cell.ngamma, double(cell.lattice)};
  };
  EXPECT_EQ(fields(thorough.Files[1]->Cell), fields(classicCif));
  EXPECT_DOUBLE_EQ(thorough.Files[2]->Cell.a, 12);
  EXPECT_EQ(thorough.Files[2]->Cell.lattice, LatticeC);
  EXPECT_NE(thorough.Files[2]->Cell.na, 0) << "the Niggli cell is computed";
  EXPECT_TRUE(thorough.Zips.empty());
}

TEST_F(UpdateTest, ResFilesAreIndexedLikeInsFilesWhenAsked) {
  WriteFile(tree + "x.ins", InsText(10));
  WriteFile(tree + "x.res", InsText(10));
  WriteFile(tree + "sub/y.RES", InsText(11));
  SetTime(tree + "x.res", 0);
  TReadOptions withRes;
  withRes.IndexRes = true;
  ASSERT_TRUE(Update(withRes));
  std::vector<std::string> names = test::FileNames(index);
  // The folder's own files first, in the file system's order, then the subfolder's.
  std::sort(names.begin(), names.begin() + 2);
  EXPECT_EQ(names, (std::vector<std::string>{tree + "x.ins", tree + "x.res", tree + "sub/y.RES"}));

  // A changed .res file is logged and read again like an .ins file.
  WriteFile(tree + "x.res", InsText(20));
  SetTime(tree + "x.res", 10);
  ASSERT_TRUE(Update(withRes));
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[0], "The file has been updated: " + tree + "x.res");
  EXPECT_EQ(index.RecordCount(), 3);

  // The cleanup treats them as any other record: the later of two equal cells goes.
  WriteFile(tree + "x.res", InsText(10));
  SetTime(tree + "x.res", 20);
  ASSERT_TRUE(Update(withRes));
  RemoveSameCells(index, nullptr);
  EXPECT_EQ(index.RecordCount(), 2);
}

TEST_F(UpdateTest, ResMembersOfArchivesAreIndexedOnlyWhenAsked) {
  fs::create_directories(tree);
  test::WriteArchive(tree + "run.zip", {{"run/a.res", InsText(10)},
                                        {"run/b.ins", InsText(11)},
                                        {"run/c.cif", CifValuesOnNextLines(12)}});
  ASSERT_TRUE(Update(ClassicReadOptions));
  ASSERT_EQ(index.Zips.size(), 1u);
  std::vector<std::string> members;
  for (const auto& member : index.Zips[0]->Members.Files) members.push_back(member->FileName);
  EXPECT_EQ(members, std::vector<std::string>{"run/b.ins"});

  TCifIndex withRes{&shell};
  TReadOptions options;
  options.IndexRes = true;
  ASSERT_TRUE(UpdateIndex(withRes, false, tree, nullptr,
                          SizeLimitFromMegabytes(DefaultLimitMegabytes), options));
  ASSERT_EQ(withRes.Zips.size(), 1u);
  members.clear();
  for (const auto& member : withRes.Zips[0]->Members.Files) members.push_back(member->FileName);
  // SHELX members first, in archive order, then the CIF, which the full parser reads.
  EXPECT_EQ(members, (std::vector<std::string>{"run/a.res", "run/b.ins", "run/c.cif"}));
  EXPECT_DOUBLE_EQ(withRes.Zips[0]->Members.Files[2]->Cell.a, 12);
}

// --- archives, through the real unzip tool ------------------------------------------

class ArchiveUpdateTest : public UpdateTest {
 protected:
  void CopyArchive(const std::string& data, const std::string& name, const std::string& as) {
    fs::create_directories(tree);
    fs::copy_file(data + "structures/zip/" + name, tree + as);
    fs::permissions(tree + as, fs::perms::owner_read | fs::perms::owner_write);
  }
  void HideTheTool() {
    shell.ToolFolder = env.Root() + "no-tool/";
    env.Set("PATH", "/nonexistent");
  }
};

TEST_F(ArchiveUpdateTest, IndexesTheMembersAndLeavesAnUnchangedArchiveAlone) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  CopyArchive(data, "member-folders.zip", "m.zip");
  CopyArchive(data, "Archiv2.zip", "Archiv2.ZIP");
  ASSERT_TRUE(Update());
  ASSERT_EQ(index.Zips.size(), 2u);
  EXPECT_EQ(index.RecordCount(), 3 + 200) << "the .res member and README are not indexed";
  const TZipFile* folders =
      index.Zips[0]->FileName == tree + "m.zip" ? index.Zips[0].get() : index.Zips[1].get();
  std::vector<std::string> members;
  for (const auto& member : folders->Members.Files) {
    members.push_back(member->FileName);
    EXPECT_EQ(member->Zip, folders);
  }
  // INS members come before CIF members.
  EXPECT_EQ(members, (std::vector<std::string>{"project/run1/final/thpp.ins",
                                               "project/run1/final/1100772.cif",
                                               "project/run2/2000507.cif"}));
  EXPECT_NEAR(folders->Members.Files[1]->Cell.a, 22.2714, 1e-9);
  // The copies that were read are gone, their folders with them; the list file stays.
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(shell.WorkingFolder))
    left.push_back(fs::relative(entry.path(), shell.WorkingFolder).string());
  EXPECT_EQ(left, std::vector<std::string>{"list.txt"});

  // With the tool gone, a second run still has nothing to do.
  HideTheTool();
  ASSERT_TRUE(Update());
  EXPECT_EQ(index.RecordCount(), 203);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(ArchiveUpdateTest, UnreadableArchivesAreRecordedWithoutMembers) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  CopyArchive(data, "empty.zip", "empty.zip");
  CopyArchive(data, "Archiv_damaged.zip", "damaged.zip");
  WriteFile(tree + "text.zip", "not an archive at all\n");
  ASSERT_TRUE(Update());
  EXPECT_EQ(index.Zips.size(), 3u);
  EXPECT_EQ(index.RecordCount(), 0);
  EXPECT_TRUE(frontEnd.Messages.empty());
  HideTheTool();
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Log().empty()) << "not opened again while unchanged";
}

TEST_F(ArchiveUpdateTest, AnArchiveWithoutStructureMembersIsRecordedEmpty) {
  WriteFile(env.Root() + "src/notes.txt", "notes\n");
  WriteFile(env.Root() + "src/run.res", InsText(10));
  fs::create_directories(tree);
  ASSERT_TRUE(
      RunProgramAndWait("/usr/bin/zip", {"-q", "-j", tree + "other.zip",
                                         env.Root() + "src/notes.txt", env.Root() + "src/run.res"})
          .Succeeded());
  ASSERT_TRUE(Update());
  ASSERT_EQ(index.Zips.size(), 1u);
  EXPECT_TRUE(index.Zips[0]->Members.Files.empty());
  EXPECT_EQ(index.RecordCount(), 0);
}

TEST_F(ArchiveUpdateTest, AMemberTheToolCannotExtractIsNamedAndTheArchiveKept) {
  // A stored member whose data no longer match their checksum, beside a sound one.
  WriteFile(env.Root() + "src/x.cif", CifText(10));
  WriteFile(env.Root() + "src/y.cif", CifText(11));
  fs::create_directories(tree);
  ASSERT_TRUE(
      RunProgramAndWait("/usr/bin/zip", {"-q", "-0", "-j", tree + "bad.zip",
                                         env.Root() + "src/x.cif", env.Root() + "src/y.cif"})
          .Succeeded());
  std::string bytes = test::ReadFile(tree + "bad.zip");
  const std::size_t data = bytes.find("_cell_length_b");
  ASSERT_NE(data, std::string::npos);
  bytes[data] = '#';
  WriteFile(tree + "bad.zip", bytes);
  // A copy of that name left by another archive must not be read in its place.
  WriteFile(shell.WorkingFolder + "x.cif", CifText(99));

  ASSERT_TRUE(Update());
  EXPECT_TRUE(frontEnd.Messages.empty());
  ASSERT_EQ(index.Zips.size(), 1u);
  ASSERT_EQ(index.RecordCount(), 1);
  EXPECT_EQ(index.Zips[0]->Members.Files[0]->FileName, "y.cif");
  EXPECT_EQ(Log(), std::vector<std::string>{"Cannot extract the archive member: x.cif{" + tree +
                                            "bad.zip}"});
  EXPECT_EQ(Summary(),
            "Update summary (files): 1 added, 0 changed, 0 removed, 0 skipped, "
            "0 unreadable, 0 unchanged; messages about single files: 0");
}

TEST_F(ArchiveUpdateTest, CancelWhileTheMembersAreReadLeavesTheArchiveForTheNextRun) {
  constexpr int MemberCount = 1000;
  for (int k = 0; k < MemberCount; ++k)
    WriteFile(env.Root() + "src/m" + std::to_string(k) + ".cif", CifText(10 + k % 7));
  fs::create_directories(tree);
  ASSERT_TRUE(
      RunProgramAndWait("/bin/sh", {"-c", "cd '" + env.Root() + "src' && /usr/bin/zip -q '" + tree +
                                              "big.zip' *.cif"})
          .Succeeded());
  // Cancel once the tool has extracted the copies and ended (the run waits for it,
  // looking at Cancel meanwhile): then only the reading is left.
  const std::string copy = shell.WorkingFolder + "m0.cif";
  const std::string children = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
  int cancelledAt = 0;
  frontEnd.OnCheckpoint = [&](int call) {
    if (cancelledAt == 0 && fs::exists(copy) && test::ReadFile(children).empty())
      frontEnd.CancelAtCheckpoint = cancelledAt = call;
  };
  EXPECT_FALSE(Update());
  ASSERT_GT(cancelledAt, 0) << "the copies were never read";
  EXPECT_TRUE(index.Zips.empty()) << "a cancelled archive is not recorded half read";
  EXPECT_FALSE(fs::exists(copy)) << "the copies go all the same";
  EXPECT_NE(Summary().rfind(MsgUpdateCancelledSummary, 0), std::string::npos) << Summary();
}

TEST_F(ArchiveUpdateTest, AnArchiveThatCannotBeListedIsTriedAgainNextTime) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  CopyArchive(data, "member-folders.zip", "m.zip");
  SetTime(tree + "m.zip", 0);
  const std::string tool = shell.ToolFolder;
  HideTheTool();
  ASSERT_TRUE(Update());
  EXPECT_TRUE(index.Zips.empty()) << "a new archive that cannot be listed is not added";
  EXPECT_EQ(Log(), std::vector<std::string>{"Cannot list the archive: " + tree + "m.zip"});

  shell.ToolFolder = tool;
  ASSERT_TRUE(Update());
  ASSERT_EQ(index.Zips.size(), 1u);
  EXPECT_EQ(index.RecordCount(), 3);

  // Changed while the tool is gone: the old members and stamp stay for the next run.
  SetTime(tree + "m.zip", 10);
  HideTheTool();
  ASSERT_TRUE(Update());
  ASSERT_EQ(index.Zips.size(), 1u);
  EXPECT_EQ(index.RecordCount(), 3);
  EXPECT_EQ(index.Zips[0]->FileAge, PackFileAge(test::FixedTime));
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[0], "The file has been updated: " + tree + "m.zip");
  EXPECT_EQ(Log()[1], "The old date is: \t" + FileAgeText(PackFileAge(test::FixedTime)) +
                          " \tThe new date is: \t" +
                          FileAgeText(PackFileAge(test::FixedTime + 10)));
  EXPECT_EQ(Log()[2], "Cannot list the archive: " + tree + "m.zip");
}

}  // namespace
}  // namespace karven
