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

TEST_F(WorkspaceTest, HomeFolderFallsBackToTheProgramFolderThenToXdgData) {
  Env.Set("KARVEN_HOME", nullptr);
  fs::create_directories(ProgramDir);
  EXPECT_EQ(TWorkspace(ProgramDir).HomeFolder, ProgramDir);
  // A program folder nobody can write to (here: one that does not exist).
  TWorkspace installed(Env.Root() + "no-such-bin/");
  EXPECT_EQ(installed.HomeFolder, Env.Root() + "data/karven/");
  EXPECT_FALSE(DirectoryExists(installed.HomeFolder));  // named only
  installed.StartUp();
  EXPECT_TRUE(DirectoryExists(installed.HomeFolder));
}

TEST_F(WorkspaceTest, FirstStartListsOnlyTheIndexPathAndWritesNothing) {
  TWorkspace workspace(ProgramDir);
  EXPECT_TRUE(workspace.StartUp());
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
  EXPECT_EQ(workspace.IndexFiles, (std::vector<std::string>{"/data/old.dat", workspace.IndexPath}));
  EXPECT_EQ(workspace.SearchFolders, (std::vector<std::string>{"/data/b", "/data/a"}));
  EXPECT_EQ(ReadFile(workspace.SettingsPath), bytes);
  struct stat info {};
  ::stat(workspace.SettingsPath.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WorkspaceTest, AHeaderThatDiffersOnlyInCaseIsForeign) {
  TWorkspace workspace(ProgramDir);
  const std::string bytes = test::SettingsFileBytes("cifsini", {"/data/x.dat"}, {"/data"});
  WriteFile(workspace.SettingsPath, bytes);
  EXPECT_FALSE(workspace.StartUp());
  EXPECT_TRUE(workspace.IndexFiles.empty());
  EXPECT_TRUE(workspace.SearchFolders.empty());
  EXPECT_EQ(ReadFile(workspace.SettingsPath), bytes);
}

TEST_F(WorkspaceTest, AnEntryDifferingFromTheIndexPathOnlyInCaseDoesNotCount) {
  TWorkspace workspace(ProgramDir);
  std::string upper = workspace.HomeFolder + "INDEX.DAT";
  WriteFile(workspace.SettingsPath, test::SettingsFileBytes("CifsIni", {upper}, {}));
  workspace.StartUp();
  EXPECT_EQ(workspace.IndexFiles, (std::vector<std::string>{upper, workspace.IndexPath}));
}

TEST_F(WorkspaceTest, ASettingsFileCutShortKeepsWhatWasReadWithABoxPerMissingRead) {
  TWorkspace workspace(ProgramDir);
  std::string bytes = test::SettingsFileBytes("CifsIni", {"/data/a.dat", "/data/b.dat"}, {"/f"});
  // Cut inside the second index file's name: its text is what remains of it, and the
  // folder list's count is one read past the end.
  WriteFile(workspace.SettingsPath, bytes.substr(0, 4 + 7 + 2 + 4 + 4 + 11 + 4 + 3));
  workspace.StartUp();
  EXPECT_EQ(workspace.IndexFiles,
            (std::vector<std::string>{"/data/a.dat", "/da", workspace.IndexPath}));
  EXPECT_TRUE(workspace.SearchFolders.empty());
  EXPECT_EQ(FrontEnd.MessageTexts(), std::vector<std::string>{"MsgSODE"});

  FrontEnd.Messages.clear();
  TWorkspace headerOnly(ProgramDir);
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
  stream.WriteInt(2000000000);
  stream.WriteString("/data/a.dat");
  stream.SaveToFile(workspace.SettingsPath);
  workspace.StartUp();
  EXPECT_EQ(FrontEnd.MessageTexts(), std::vector<std::string>{"MsgSODE"});
  EXPECT_EQ(workspace.IndexFiles, std::vector<std::string>{workspace.IndexPath});
  EXPECT_TRUE(workspace.SearchFolders.empty());
}

TEST_F(WorkspaceTest, ASettingsFileThatCannotBeReadRaisesTheOpenError) {
  TWorkspace workspace(ProgramDir);
  fs::create_directories(workspace.SettingsPath);  // exists, but is no file
  EXPECT_THROW(workspace.StartUp(), EFileOpenError);
}

TEST_F(WorkspaceTest, AReadOnlyHomeStillStartsWithTheSettingsRead) {
  TWorkspace workspace(ProgramDir);
  const std::string bytes = test::SettingsFileBytes("CifsIni", {"/data/a.dat"}, {"/data"});
  WriteFile(workspace.SettingsPath, bytes);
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
  workspace.ClosePreferences(false, {"/ignored"}, {});
  EXPECT_EQ(
      ReadFile(workspace.SettingsPath),
      test::SettingsFileBytes("CifsIni", {"/data/other.dat", workspace.IndexPath}, {"/data"}));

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
  EXPECT_FALSE(workspace.SetUpTempFolder());
  ASSERT_EQ(FrontEnd.Messages.size(), 1u);
  EXPECT_EQ(FrontEnd.Messages[0].Text, "Cannot create the tmp folder!");
  EXPECT_EQ(FrontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(FrontEnd.Messages[0].Icon, TMsgIcon::None);
}

TEST_F(WorkspaceTest, SxtlShowsTheViewerAndExtendsThePath) {
  TWorkspace workspace(ProgramDir);
  Env.Set("PATH", "/usr/bin");
  Env.Set("SXTL", nullptr);
  EXPECT_FALSE(workspace.SetUpXpViewer());
  Env.Set("SXTL", "");
  EXPECT_FALSE(workspace.SetUpXpViewer());
  EXPECT_EQ(GetEnv("PATH"), "/usr/bin");
  Env.Set("SXTL", "/opt/sxtl/xp");
  EXPECT_TRUE(workspace.SetUpXpViewer());
  EXPECT_EQ(GetEnv("PATH"), "/usr/bin:/opt/sxtl");
}

}  // namespace
}  // namespace karven
