// The commands that change index.dat: its lock between processes, the refusal to
// save over a file that could not be read, and the command-line update.
#include "workspace/index_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "indexing/update.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "storage/ciffile.h"
#include "storage/stream.h"
#include "support/cells.h"
#include "support/recording_frontend.h"
#include "support/structure_texts.h"
#include "support/temp_env.h"
#include "workspace/workspace.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::TRecordingFrontEnd;
using test::TTempEnvironment;
using test::WriteFile;

// Tests a session over the cell index and the two functions that update it from folders. A test
// puts a good, damaged or unopenable file at the workspace's index path, or none, and opens a
// session, which takes the lock, fills the workspace's CellIndex and keeps how the load went for
// Save to act on. Results are judged by return values, by what is left in the home folder and by
// what the recording front end collected. Open empties CellIndex, so records meant to be saved
// must be added after it.
const std::string Cif = test::CifText(10);

// Members are built in declaration order, so env must stay ahead of workspace, which takes its
// paths from the environment that env sets up.
class IndexCommandsTest : public ::testing::Test {
 protected:
  // The tests create index.dat and its lock file without calling StartUp, so the home folder has
  // to exist beforehand.
  IndexCommandsTest() { fs::create_directories(workspace.HomeFolder); }

  bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TWorkspace workspace{env.Root() + "programs/"};
};

TEST_F(IndexCommandsTest, NeverSavesOverAnIndexFileItCouldNotRead) {
  // A folder where the file should be cannot be opened: nothing may replace it.
  fs::create_directories(workspace.IndexPath);
  TCellIndexSession session(workspace);
  // Open returns true even for an index it could not read; a caller has to look at Loaded() or at
  // the result of Save.
  ASSERT_TRUE(session.Open());
  EXPECT_EQ(session.Loaded(), TIndexLoad::Unreadable);
  test::AddRecord(workspace.CellIndex, nullptr, "/x.cif", test::MakeCell(1, 2, 3, 90, 90, 90));
  EXPECT_FALSE(session.Save());
  EXPECT_TRUE(fs::is_directory(workspace.IndexPath));
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, MsgIndexNotSaved + workspace.IndexPath);
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
}

TEST_F(IndexCommandsTest, ADamagedIndexFileIsKeptAsideBeforeItIsSavedOver) {
  // Five records, the third name's length damaged to -1 or to far beyond the file.
  TCifIndex saved;
  for (const char* name : {"/a.cif", "/b.cif", "/c.cif", "/d.cif", "/e.cif"})
    test::AddRecord(saved, nullptr, name, test::MakeCell(1, 2, 3, 90, 90, 90));
  saved.Save(workspace.IndexPath);
  const std::string whole = test::ReadFile(workspace.IndexPath);
  // Skips a 12-byte header and two records, each MinFileRecordSize bytes plus a name of 6
  // characters such as "/a.cif". A record begins with the 4-byte length of its name, so this is
  // where the third length lies.
  const std::size_t third = 12 + 2 * (MinFileRecordSize + 6);
  for (const std::string& length :
       {std::string("\xff\xff\xff\xff", 4), std::string("\xff\xff\xff\x7f", 4)}) {
    // Removes what the previous pass left, above all its kept copy, or the second pass would find
    // two such files instead of one.
    for (const auto& entry : fs::directory_iterator(workspace.HomeFolder)) fs::remove(entry);
    std::string damaged = whole;
    damaged.replace(third, 4, length);
    WriteFile(workspace.IndexPath, damaged);
    frontEnd.Memo.clear();
    frontEnd.Messages.clear();

    TCellIndexSession session(workspace);
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.Loaded(), TIndexLoad::Damaged);
    // Loading keeps the two records in front of the damage and drops the rest, even the last two,
    // which are intact.
    EXPECT_EQ(workspace.CellIndex.Files.size(), 2u);
    ASSERT_EQ(frontEnd.CountMessages(MsgSODE), 1);
    EXPECT_EQ(frontEnd.Messages[0].Text, std::string(MsgSODE) + "\n" + workspace.IndexPath);
    ASSERT_TRUE(session.Save());

    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(workspace.HomeFolder))
      if (entry.path().filename().string().starts_with("index.dat.damaged-"))
        kept.push_back(entry.path().string());
    // The copy has to match the damaged bytes exactly, as the records lost in loading can be found
    // nowhere else.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::ReadFile(kept[0]), damaged);
    EXPECT_EQ(frontEnd.Memo,
              std::vector<std::string>{std::string(MsgDamagedKept) + workspace.IndexPath +
                                       MsgDamagedKeptAs + kept[0]});
    // The new file is whole, and a second save keeps nothing more.
    TCifIndex back;
    EXPECT_EQ(back.Load(workspace.IndexPath, false), TIndexLoad::Read);
    EXPECT_EQ(back.Files.size(), 2u);
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(frontEnd.Memo.size(), 1u);
  }
}

TEST_F(IndexCommandsTest, OpenEmptiesTheIndexAndLoadsTheIndexPathAlone) {
  TCifIndex saved;
  test::AddRecord(saved, nullptr, "/saved.cif", test::MakeCell(1, 2, 3, 90, 90, 90));
  saved.LastUpdate = 5;
  saved.Save(workspace.IndexPath);
  // This record is in memory only; Open must drop it, not merge it with those of the file.
  test::AddRecord(workspace.CellIndex, nullptr, "/searched.cif",
                  test::MakeCell(1, 2, 3, 90, 90, 90));
  TCellIndexSession session(workspace);
  ASSERT_TRUE(session.Open());
  EXPECT_EQ(session.Loaded(), TIndexLoad::Read);
  ASSERT_EQ(workspace.CellIndex.Files.size(), 1u);
  EXPECT_EQ(workspace.CellIndex.Files[0]->FileName, "/saved.cif");
  EXPECT_EQ(workspace.CellIndex.LastUpdate, 5);
  EXPECT_TRUE(session.Save());
}

TEST_F(IndexCommandsTest, WaitsForAnotherHolderOfTheLockAndCanBeCancelled) {
  TFileLock other;
  ASSERT_EQ(other.TryAcquire(workspace.IndexPath + IndexLockSuffix), TFileLock::Acquired);
  {
    frontEnd.CancelAtCheckpoint = 2;
    TCellIndexSession session(workspace);
    EXPECT_FALSE(session.Open());
    EXPECT_FALSE(session.Save()) << "nothing was loaded, so nothing may be saved";
    EXPECT_TRUE(Contains(frontEnd.ProgressCalls, std::string("caption ") + MsgWaitingForIndex));
    EXPECT_FALSE(fs::exists(workspace.IndexPath));
  }
  frontEnd.CancelAtCheckpoint = 0;
  // Frees the lock from a second thread while Open waits on this one; the 300 ms let Open find it
  // taken first.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Release();
  });
  TCellIndexSession session(workspace);
  // An ASSERT here could leave the test before join(), and destroying a thread that is still
  // joinable ends the whole program.
  EXPECT_TRUE(session.Open());
  release.join();
  TFileLock third;
  EXPECT_EQ(third.TryAcquire(workspace.IndexPath + IndexLockSuffix), TFileLock::Busy)
      << "the session holds the lock now";
  // The session object still lives when `third` gets the lock, so it is Close that gives it back,
  // not the destructor.
  session.Close();
  EXPECT_EQ(third.TryAcquire(workspace.IndexPath + IndexLockSuffix), TFileLock::Acquired);
}

TEST_F(IndexCommandsTest, CommandLineUpdateSavesAndSaysWhetherItCompleted) {
  const std::string folder = env.Root() + "structures/";
  WriteFile(folder + "a.cif", Cif);
  struct TCase {
    std::vector<std::string> folders;
    bool savedBefore;  // index.dat holds one record of another file before
    const char* message;
    std::size_t records;
  };
  const TCase cases[] = {
      {{folder}, false, MsgCmdUpdateComplete, 1},
      {{}, true, MsgCmdUpdateNotComplete, 1},  // nothing updated, index.dat written all the same
      {{env.Root() + "missing/"}, false, MsgCmdUpdateNotComplete, 0},
  };
  for (const TCase& c : cases) {
    frontEnd.Messages.clear();
    workspace.SearchFolders = c.folders;
    // Each case starts without an index unless it saves one itself; otherwise "/other.cif" from
    // the second case would be counted in the third.
    fs::remove(workspace.IndexPath);
    if (c.savedBefore) {
      TCifIndex before;
      test::AddRecord(before, nullptr, "/other.cif", test::MakeCell(1, 2, 3, 90, 90, 90));
      before.Save(workspace.IndexPath);
    }
    // Both sides of the inner == are pointers, so it compares addresses; this works because the
    // table stores the message constants themselves.
    EXPECT_EQ(CommandLineUpdate(workspace, nullptr), c.message == MsgCmdUpdateComplete);
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Text, c.message);
    EXPECT_EQ(frontEnd.Messages[0].Caption, "CIFS");
    EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Information);
    // The file must load in each case, so it is written even when the update did not complete,
    // with 0 records for the missing folder.
    TCifIndex saved;
    EXPECT_EQ(saved.Load(workspace.IndexPath, false), TIndexLoad::Read);
    EXPECT_EQ(saved.Files.size(), c.records);
  }
  // An index file that cannot be read is left alone, and the update is not complete.
  frontEnd.Messages.clear();
  workspace.SearchFolders = {folder};
  fs::remove(workspace.IndexPath);
  fs::create_directories(workspace.IndexPath);
  EXPECT_FALSE(CommandLineUpdate(workspace, nullptr));
  ASSERT_EQ(frontEnd.Messages.size(), 2u);
  EXPECT_EQ(frontEnd.Messages[1].Text, MsgCmdUpdateNotComplete);
  EXPECT_TRUE(fs::is_directory(workspace.IndexPath));
}

TEST_F(IndexCommandsTest, TheToolsUpdateSourcesPassOverMissingFolders) {
  const std::string folder = env.Root() + "structures/";
  WriteFile(folder + "a.cif", Cif);
  workspace.SearchFolders = {env.Root() + "missing/", folder};
  // Neither FromFolder call has a folder it can update, yet both return true: the result does not
  // tell that a run took place.
  EXPECT_TRUE(RunUpdate(workspace, TUpdateSource::FromFolder, "", 1000000, nullptr));
  EXPECT_TRUE(
      RunUpdate(workspace, TUpdateSource::FromFolder, env.Root() + "missing", 1000000, nullptr));
  EXPECT_TRUE(workspace.CellIndex.Files.empty());
  EXPECT_TRUE(frontEnd.ProgressCalls.empty()) << "no run was started";
  EXPECT_TRUE(RunUpdate(workspace, TUpdateSource::UsingList, "", 1000000, nullptr));
  EXPECT_EQ(workspace.CellIndex.Files.size(), 1u);
  EXPECT_EQ(frontEnd.Memo.back().rfind(MsgUpdateSummary, 0), 0u) << "one run: its own summary";

  // Each run empties the log: the last line sums up all of them.
  const std::string second = env.Root() + "second/";
  WriteFile(second + "b.cif", Cif);
  WriteFile(second + "c.cif", "data_c\n");
  workspace.SearchFolders.push_back(second);
  EXPECT_TRUE(RunUpdate(workspace, TUpdateSource::UsingList, "", 1000000, nullptr));
  // The 2 counts the folders that exist, not the 3 listed. Added is b.cif, skipped is c.cif with
  // its bare data line, and unchanged is a.cif, indexed by the run before.
  EXPECT_EQ(frontEnd.Memo.back(),
            "All listed folders, 2: Update summary (files): 1 added, 0 changed, 0 removed, "
            "1 skipped, 0 unreadable, 1 unchanged; messages about single files: 0");
}

}  // namespace
}  // namespace karven
