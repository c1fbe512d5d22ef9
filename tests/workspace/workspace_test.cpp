// Start-up of the settings: folders, cifs.ini, the index path and the Preferences ending.
#include "workspace/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "storage/stream.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRecordingFrontEnd;
using test::TTempEnvironment;
using test::WriteFile;

// Checks how a workspace chooses its folders, reads and writes back cifs.ini, and takes over files
// from an old home. The paths are fixed when a TWorkspace is constructed, so tests set KARVEN_HOME
// or the portable marker first and then build their own object. StartUp fills IndexFiles and
// SearchFolders from the settings, MoveOldHome runs before it where it is used, and
// ClosePreferences writes the lists out. The recording front end shows what the user was told. Env
// must stay the first member, because ProgramDir is derived from its root.
class WorkspaceTest : public ::testing::Test {
 protected:
  TTempEnvironment Env;
  TRecordingFrontEnd FrontEnd;
  // A program folder apart from the home, as when installed.
  std::string ProgramDir = Env.Root() + "bin/";
};

TEST_F(WorkspaceTest, FilesLiveInTheHomeFolder) {
  TWorkspace workspace(ProgramDir);
  EXPECT_EQ(workspace.ProgramFolder, ProgramDir);
  EXPECT_EQ(workspace.HomeFolder, Env.Home());
  EXPECT_EQ(workspace.SettingsPath, Env.Home() + "cifs.ini");
  EXPECT_EQ(workspace.IndexPath, Env.Home() + "index.dat");
  EXPECT_EQ(workspace.ConIndexPath, Env.Home() + "cindex.dat");
  EXPECT_EQ(workspace.TempFolder, Env.Root() + "cache/karven/cifs_tmp/");
}

TEST_F(WorkspaceTest, HomeFolderIsXdgDataUnlessTheCopyIsPortable) {
  // KARVEN_HOME would decide the home by itself, so it is taken away to reach the choice between
  // the data folder and the program folder.
  Env.Set("KARVEN_HOME", nullptr);
  // A writable program folder, as a build tree, is no home: removing it would remove
  // the index.
  fs::create_directories(ProgramDir);
  TWorkspace installed(ProgramDir);
  EXPECT_EQ(installed.HomeFolder, Env.Root() + "data/karven/");
  EXPECT_FALSE(DirectoryExists(installed.HomeFolder));  // named only
  installed.StartUp();
  EXPECT_TRUE(DirectoryExists(installed.HomeFolder));
  WriteFile(ProgramDir + "portable", "");
  EXPECT_EQ(TWorkspace(ProgramDir).HomeFolder, ProgramDir);
}

// Earlier versions kept the files in a writable program folder.
class OldHomeTest : public WorkspaceTest {
 protected:
  OldHomeTest() {
    Env.Set("KARVEN_HOME", nullptr);
    WriteFile(ProgramDir + "index.dat", "cells");
    WriteFile(ProgramDir + "cindex.dat", "nets");
    // The second entry is the path of the old index, which the move has to rewrite; the other
    // entry and the folder show that the rest is left alone. The index files hold plain words, as
    // moving them does not need valid contents.
    WriteFile(ProgramDir + "cifs.ini",
              test::SettingsFileBytes("CifsIni", {"/data/other.dat", ProgramDir + "index.dat"},
                                      {"/data/cifs"}));
  }
  std::string NewHome() const { return Env.Root() + "data/karven/"; }
};

TEST_F(OldHomeTest, TheFirstStartMovesTheFilesOnceAndListsTheMovedIndex) {
  TWorkspace workspace(ProgramDir);
  const THomeMove move = workspace.MoveOldHome();
  EXPECT_TRUE(move.Moved);
  EXPECT_FALSE(move.Failed);
  EXPECT_EQ(move.Message, "Moved cifs.ini, index.dat and cindex.dat from " + ProgramDir + " to " +
                              NewHome() + ", where KARVEN keeps its index now.");
  EXPECT_EQ(ReadFile(NewHome() + "index.dat"), "cells");
  EXPECT_EQ(ReadFile(NewHome() + "cindex.dat"), "nets");
  EXPECT_FALSE(fs::exists(ProgramDir + "index.dat"));
  EXPECT_FALSE(fs::exists(ProgramDir + "cifs.ini"));
  // Only the entry of the moved index changes, and it keeps its place in the list. Left as it was,
  // it would name a file that is gone.
  EXPECT_EQ(ReadFile(NewHome() + "cifs.ini"),
            test::SettingsFileBytes("CifsIni", {"/data/other.dat", NewHome() + "index.dat"},
                                    {"/data/cifs"}));
  ASSERT_TRUE(workspace.StartUp());
  // StartUp appends the index path when it is not listed. The rewritten entry already equals it,
  // so there are two entries and not three.
  EXPECT_EQ(workspace.IndexFiles,
            (std::vector<std::string>{"/data/other.dat", NewHome() + "index.dat"}));

  // Once: files that turn up in the program folder later stay there.
  WriteFile(ProgramDir + "index.dat", "later");
  EXPECT_FALSE(TWorkspace(ProgramDir).MoveOldHome().Moved);
  EXPECT_EQ(ReadFile(NewHome() + "index.dat"), "cells");
}

TEST_F(OldHomeTest, AReadOnlyProgramFolderIsCopiedFrom) {
  // The block runs in a child process, so giving up root's rights does not reach later tests. They
  // must go before the move, because mode 0555 does not hold root back and the files would then be
  // moved instead of copied.
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(Env.Root());
        ::chmod(ProgramDir.c_str(), 0555);
        const THomeMove move = TWorkspace(ProgramDir).MoveOldHome();
        std::_Exit(move.Moved && move.Message.rfind("Copied cifs.ini, index.dat", 0) == 0 &&
                           ReadFile(NewHome() + "index.dat") == "cells" &&
                           ReadFile(ProgramDir + "index.dat") == "cells"
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OldHomeTest, AHomeChosenOrPortableMovesNothing) {
  WriteFile(ProgramDir + "portable", "");
  EXPECT_FALSE(TWorkspace(ProgramDir).MoveOldHome().Moved);
  // With the marker gone, the next check depends on KARVEN_HOME alone.
  fs::remove(ProgramDir + "portable");
  Env.Set("KARVEN_HOME", Env.Home().c_str());
  EXPECT_FALSE(TWorkspace(ProgramDir).MoveOldHome().Moved);
  EXPECT_TRUE(fs::exists(ProgramDir + "index.dat"));
  EXPECT_FALSE(fs::exists(NewHome()));
}

TEST_F(OldHomeTest, AHomeThatCannotBeWrittenLeavesEverythingWhereItWas) {
  // A file where the home's folder should be: nothing can be placed in it.
  WriteFile(Env.Root() + "data/karven", "in the way");
  const THomeMove move = TWorkspace(ProgramDir).MoveOldHome();
  // Moved is false also when there was nothing to move; Failed tells the caller that a move was
  // tried and did not work.
  EXPECT_TRUE(move.Failed);
  EXPECT_FALSE(move.Moved);
  EXPECT_NE(move.Message.find("they stay where they are"), std::string::npos) << move.Message;
  EXPECT_EQ(ReadFile(ProgramDir + "index.dat"), "cells");
  EXPECT_EQ(ReadFile(ProgramDir + "cindex.dat"), "nets");
  EXPECT_TRUE(fs::exists(ProgramDir + "cifs.ini"));
}

TEST_F(WorkspaceTest, FirstStartListsOnlyTheIndexPathAndWritesNothing) {
  TWorkspace workspace(ProgramDir);
  EXPECT_TRUE(workspace.StartUp());
  // The index path is listed in memory although no settings file exists or gets written.
  EXPECT_EQ(workspace.IndexFiles, std::vector<std::string>{workspace.IndexPath});
  EXPECT_TRUE(workspace.SearchFolders.empty());
  EXPECT_FALSE(fs::exists(workspace.SettingsPath));
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(WorkspaceTest, SettingsAreReadInOrderAndWrittenBackUnchanged) {
  TWorkspace workspace(ProgramDir);
  // A trailing byte no reader looks at shows that the loaded bytes go back as they are.
  const std::string bytes =
      test::SettingsFileBytes("CifsIni", {"/data/old.dat", workspace.IndexPath},
                              {"/data/b", "/data/a"}) +
      "Z";
  WriteFile(workspace.SettingsPath, bytes);
  ::chmod(workspace.SettingsPath.c_str(), 0600);
  EXPECT_TRUE(workspace.StartUp());
  // The index path is listed already, so nothing is appended, and "/data/b" stays ahead of
  // "/data/a": the lists keep the order of the file.
  EXPECT_EQ(workspace.IndexFiles, (std::vector<std::string>{"/data/old.dat", workspace.IndexPath}));
  EXPECT_EQ(workspace.SearchFolders, (std::vector<std::string>{"/data/b", "/data/a"}));
  EXPECT_EQ(ReadFile(workspace.SettingsPath), bytes);
  struct stat info {};
  ::stat(workspace.SettingsPath.c_str(), &info);
  // The mask drops the file-type bits. The write-back must keep 0600, or settings private to the
  // user would become readable by others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WorkspaceTest, AHeaderThatDiffersOnlyInCaseIsForeign) {
  TWorkspace workspace(ProgramDir);
  const std::string bytes = test::SettingsFileBytes("cifsini", {"/data/x.dat"}, {"/data"});
  WriteFile(workspace.SettingsPath, bytes);
  EXPECT_FALSE(workspace.StartUp());
  // Unlike at a first start, not even the index path is added when the header is foreign.
  EXPECT_TRUE(workspace.IndexFiles.empty());
  EXPECT_TRUE(workspace.SearchFolders.empty());
  EXPECT_EQ(ReadFile(workspace.SettingsPath), bytes);
}

TEST_F(WorkspaceTest, AnEntryDifferingFromTheIndexPathOnlyInCaseDoesNotCount) {
  TWorkspace workspace(ProgramDir);
  std::string upper = workspace.HomeFolder + "INDEX.DAT";
  WriteFile(workspace.SettingsPath, test::SettingsFileBytes("CifsIni", {upper}, {}));
  workspace.StartUp();
  // Entries are compared byte for byte: "INDEX.DAT" is another file, so the real index path is
  // appended after it.
  EXPECT_EQ(workspace.IndexFiles, (std::vector<std::string>{upper, workspace.IndexPath}));
}

TEST_F(WorkspaceTest, ASettingsFileCutShortKeepsTheEntriesReadWholeAndIsKeptAside) {
  TWorkspace workspace(ProgramDir);
  // The sum below adds up as length 4 and "CifsIni" 7, version 2, index-file count 4, length 4 and
  // "/data/a.dat" 11, folder count 4, length 4, and 1 byte of "/data/f". The cut thus comes after
  // 41 bytes, while the folder's length still promises 7 characters.
  std::string bytes = test::SettingsFileBytes("CifsIni", {"/data/a.dat"}, {"/data/f", "/g"});
  // Cut inside the first folder's name after its "/": a prefix kept as a search folder
  // would make an update walk the whole disk.
  const std::string cut = bytes.substr(0, 4 + 7 + 2 + 4 + 4 + 11 + 4 + 4 + 1);
  WriteFile(workspace.SettingsPath, cut);
  workspace.StartUp();
  EXPECT_EQ(workspace.IndexFiles, (std::vector<std::string>{"/data/a.dat", workspace.IndexPath}));
  EXPECT_TRUE(workspace.SearchFolders.empty());
  EXPECT_EQ(FrontEnd.MessageTexts(),
            std::vector<std::string>{std::string(MsgSODE) + "\n" + workspace.SettingsPath});
  // The start-up's write-back kept the damaged file aside, said so with both names,
  // and wrote the entries read whole.
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(workspace.HomeFolder))
    if (entry.path().filename().string().starts_with("cifs.ini.damaged-"))
      kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept[0]), cut);
  EXPECT_EQ(FrontEnd.Memo,
            std::vector<std::string>{std::string(MsgDamagedKept) + workspace.SettingsPath +
                                     MsgDamagedKeptAs + kept[0]});
  TWorkspace again(ProgramDir);
  EXPECT_EQ(again.ReadSettingsForEdit(), TSettingsCheck::Read);
  // ReadSettingsForEdit gives the list as the file holds it. The index path is absent, so StartUp
  // added it in memory only and did not write it.
  EXPECT_EQ(again.IndexFiles, std::vector<std::string>{"/data/a.dat"});

  FrontEnd.Messages.clear();
  TWorkspace headerOnly(ProgramDir);
  // These 11 bytes are the length 4 and "CifsIni" 7: the header is accepted and the data ends
  // right after it.
  WriteFile(headerOnly.SettingsPath, bytes.substr(0, 11));
  headerOnly.StartUp();
  // The version, the index-file count and the folder count each start at the end.
  EXPECT_EQ(FrontEnd.CountMessages("MsgSODE"), 3);
  EXPECT_EQ(headerOnly.IndexFiles, std::vector<std::string>{headerOnly.IndexPath});
}

TEST_F(WorkspaceTest, AHugeListCountIsCorruptDataWithOneBox) {
  TWorkspace workspace(ProgramDir);
  TIniStream stream;
  stream.WriteString("CifsIni");
  stream.WriteShort(1);
  // Two billion entries are claimed and one follows. Reading has to stop at the bad count, without
  // a box for each missing entry or a try at the folder list.
  stream.WriteInt(2000000000);
  stream.WriteString("/data/a.dat");
  stream.SaveToFile(workspace.SettingsPath);
  workspace.StartUp();
  EXPECT_EQ(FrontEnd.MessageTexts(),
            std::vector<std::string>{std::string(MsgSODE) + "\n" + workspace.SettingsPath});
  // The one name present is not kept, unlike in the cut file above, where the count was true and
  // the entry was read whole.
  EXPECT_EQ(workspace.IndexFiles, std::vector<std::string>{workspace.IndexPath});
  EXPECT_TRUE(workspace.SearchFolders.empty());
}

// A settings file this user may not read raises the open error; a folder in its place
// is passed over as a missing file, with a line naming it, and nothing is written
// over it.
TEST_F(WorkspaceTest, ASettingsFileThatCannotBeReadRaisesTheOpenError) {
  TWorkspace workspace(ProgramDir);
  fs::create_directories(workspace.SettingsPath);
  ASSERT_TRUE(workspace.StartUp());
  EXPECT_EQ(workspace.IndexFiles, std::vector<std::string>{workspace.IndexPath});
  EXPECT_TRUE(workspace.SearchFolders.empty());
  EXPECT_EQ(FrontEnd.MessageTexts(),
            std::vector<std::string>{MsgSettingsNotAFile + workspace.SettingsPath});
  EXPECT_TRUE(fs::is_directory(workspace.SettingsPath));
  // For editing, the folder counts as Foreign, although StartUp passed it over and returned true.
  EXPECT_EQ(workspace.ReadSettingsForEdit(), TSettingsCheck::Foreign);

  fs::remove(workspace.SettingsPath);
  WriteFile(workspace.SettingsPath, "CifsIni");
  // A child process again, since mode 0 does not keep root from reading. Exit code 0 is reached
  // only through the EFileOpenError handler; a StartUp that returns leads to 1.
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(Env.Root());
        ::chmod(workspace.SettingsPath.c_str(), 0);
        TWorkspace unreadable(ProgramDir);
        try {
          unreadable.StartUp();
        } catch (const EFileOpenError&) {
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WorkspaceTest, AReadOnlyHomeStillStartsWithTheSettingsRead) {
  TWorkspace workspace(ProgramDir);
  const std::string bytes = test::SettingsFileBytes("CifsIni", {"/data/a.dat"}, {"/data"});
  WriteFile(workspace.SettingsPath, bytes);
  // In a folder of mode 0555 an unprivileged process can neither create nor rename files. StartUp
  // must still return true, with the folders loaded and the settings file unchanged.
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(Env.Root());
        ::chmod(Env.Home().c_str(), 0555);
        TWorkspace readOnly(ProgramDir);
        bool started = readOnly.StartUp();
        std::_Exit(started && readOnly.SearchFolders == std::vector<std::string>{"/data"} &&
                           ReadFile(readOnly.SettingsPath) == bytes
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WorkspaceTest, PreferencesWriteTheSettingsAlsoWhenCancelled) {
  TWorkspace workspace(ProgramDir);
  workspace.StartUp();
  workspace.SearchFolders = {"/data"};
  workspace.IndexFiles = {"/data/other.dat"};
  // Folders come first and index files second, the reverse of their order in the settings file.
  // With false both arguments are dropped and the lists in memory are written, with the missing
  // index path appended.
  workspace.ClosePreferences(false, {"/ignored"}, {});
  EXPECT_EQ(
      ReadFile(workspace.SettingsPath),
      test::SettingsFileBytes("CifsIni", {"/data/other.dat", workspace.IndexPath}, {"/data"}));

  // With true the given lists replace those in memory as they are: the second "/b" stays, and the
  // index path keeps its first place because it need not be appended.
  workspace.ClosePreferences(true, {"/b", "/a", "/b"}, {workspace.IndexPath, "/x.dat"});
  EXPECT_EQ(workspace.SearchFolders, (std::vector<std::string>{"/b", "/a", "/b"}));
  EXPECT_EQ(workspace.IndexFiles, (std::vector<std::string>{workspace.IndexPath, "/x.dat"}));
  EXPECT_EQ(
      ReadFile(workspace.SettingsPath),
      test::SettingsFileBytes("CifsIni", {workspace.IndexPath, "/x.dat"}, {"/b", "/a", "/b"}));
}

TEST_F(WorkspaceTest, TheTemporaryFolderIsPrivate) {
  TWorkspace workspace(ProgramDir);
  EXPECT_TRUE(workspace.SetUpTempFolder());
  struct stat info {};
  ASSERT_EQ(::stat(workspace.TempFolder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(workspace.SetUpTempFolder());  // an existing private one is used

  ::chmod(workspace.TempFolder.c_str(), 0777);
  // An existing folder that everyone may write to is refused, as other users could place or swap
  // files in it.
  EXPECT_FALSE(workspace.SetUpTempFolder());
  // One message in all, so the two successful calls before showed none.
  ASSERT_EQ(FrontEnd.Messages.size(), 1u);
  EXPECT_EQ(FrontEnd.Messages[0].Text, "Cannot create the tmp folder!\n" + workspace.TempFolder);
  EXPECT_EQ(FrontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(FrontEnd.Messages[0].Icon, TMsgIcon::None);
}

TEST_F(WorkspaceTest, SxtlShowsTheViewerAndExtendsThePath) {
  TWorkspace workspace(ProgramDir);
  Env.Set("PATH", "/usr/bin");
  Env.Set("SXTL", nullptr);
  EXPECT_FALSE(workspace.SetUpXpViewer());
  Env.Set("SXTL", "");
  // An empty SXTL counts like an unset one. PATH must not change, since an empty entry in it would
  // stand for the current folder.
  EXPECT_FALSE(workspace.SetUpXpViewer());
  EXPECT_EQ(GetEnv("PATH"), "/usr/bin");
  Env.Set("SXTL", "/opt/sxtl/xp");
  EXPECT_TRUE(workspace.SetUpXpViewer());
  // Only the folder part of "/opt/sxtl/xp" is added, and at the end, so programs in the folders
  // already listed are still found first.
  EXPECT_EQ(GetEnv("PATH"), "/usr/bin:/opt/sxtl");
}

}  // namespace
}  // namespace karven
