// karven-cli config as a script runs it: the lists shown, edited as the Preferences
// dialog edits them, damaged files refused, and two processes meeting at cifs.ini.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/lock.h"
#include "support/run_process.h"
#include "support/temp_env.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::SettingsFileBytes;
using test::TTempEnvironment;
using test::WriteFile;
using TStrings = std::vector<std::string>;

// Runs the config command against a cifs.ini in a temporary home folder and compares the whole
// file, byte for byte, with the one SettingsFileBytes builds from the expected lists. Edits go
// through a lock file beside the settings, and the last test holds that lock itself to play the
// second process. Where an edit is refused, the test shows that the file stayed as it was. Status
// 1 means that the edit or the file was refused, 2 that the command line was wrong.
TEST(CliConfig, EditsTheListsAsTheDialogDoes) {
  TTempEnvironment env;
  // Expected paths are built on the key of the root, since listed paths are keys too; a temporary
  // folder reached through a link would otherwise not compare equal. The key has no slash at its
  // end, so one is added.
  const std::string root = PathKey(env.Root()) + "/";
  const std::string settings = env.Home() + "cifs.ini";
  const std::string index = env.Home() + "index.dat";
  // A folder name that is not UTF-8 is kept byte for byte.
  const std::string odd = root + "data/a\xff\xfe b";
  fs::create_directories(odd);
  fs::create_directories(root + "data/plain");
  WriteFile(root + "other.dat", "");
  fs::create_symlink(root + "other.dat", root + "link.dat");
  // The working folder belongs to the whole test process, so it is kept here and put back after
  // the steps; later tests would otherwise start in a folder of this one.
  const fs::path here = fs::current_path();
  // The programs started below inherit this folder, which is what "./plain" and "plain/" are
  // resolved against.
  fs::current_path(root + "data");

  struct Step {
    TStrings args;
    int exit;
    std::string err;          // "" when nothing may be said
    TStrings files, folders;  // the lists in cifs.ini afterwards
  };
  // The steps build on each other: each one starts from the lists the one before left, so moving a
  // step changes what the later ones must expect. Adding an entry twice is only remarked on, with
  // status 0, while a path that does not exist or is not listed gives status 1.
  const Step steps[] = {
      // The first edit writes the index path in, as the dialog's OK would.
      {{"add-folder", odd + "/"}, 0, "", {index}, {odd}},
      {{"add-folder", "./plain"}, 0, "", {index}, {odd, root + "data/plain"}},
      {{"add-folder", odd},
       0,
       odd + ": The path is already in the list.",
       {index},
       {odd, root + "data/plain"}},
      {{"add-folder", root + "none"},
       1,
       root + "none: The folder does not exist.",
       {index},
       {odd, root + "data/plain"}},
      // An index file is listed under its key: a link and its target are one file.
      {{"add-index", root + "link.dat"},
       0,
       "",
       {index, root + "other.dat"},
       {odd, root + "data/plain"}},
      {{"add-index", root + "other.dat"},
       0,
       root + "other.dat: The file is already in the list.",
       {index, root + "other.dat"},
       {odd, root + "data/plain"}},
      {{"add-index", root + "none.dat"},
       1,
       root + "none.dat: The file does not exist.",
       {index, root + "other.dat"},
       {odd, root + "data/plain"}},
      // The home folder's index file is always put back, at the end.
      {{"remove-index", index},
       0,
       index + ": The home folder's index file is always listed",
       {root + "other.dat", index},
       {odd, root + "data/plain"}},
      {{"remove-index", root + "link.dat"}, 0, "", {index}, {odd, root + "data/plain"}},
      {{"remove-folder", "plain/"}, 0, "", {index}, {odd}},
      {{"remove-folder", "plain"}, 1, "plain: The path is not in the list.", {index}, {odd}},
      {{"remove-index", "x.dat"}, 1, "x.dat: The file is not in the list.", {index}, {odd}},
  };
  for (const Step& step : steps) {
    TStrings args = {"config"};
    args.insert(args.end(), step.args.begin(), step.args.end());
    auto result = RunProgram("karven-cli", args);
    const std::string label = step.args[0] + " " + step.args[1];
    EXPECT_EQ(result.ExitCode, step.exit) << label << "\n" << result.Err;
    EXPECT_EQ(result.Out, "") << label;
    // Only the start of the message is compared, so the program may say more after the expected
    // text; where no message is expected, standard error must be empty.
    if (step.err.empty())
      EXPECT_EQ(result.Err, "") << label;
    else
      EXPECT_EQ(result.Err.rfind("karven-cli: " + step.err, 0), 0u) << label << "\n" << result.Err;
    // Compared after failed steps too, which shows that a refused edit leaves both lists alone.
    EXPECT_EQ(ReadFile(settings), SettingsFileBytes("CifsIni", step.files, step.folders)) << label;
  }
  fs::current_path(here);

  auto shown = RunProgram("karven-cli", {"config"});
  EXPECT_EQ(shown.ExitCode, 0);
  EXPECT_EQ(shown.Out, "settings: " + settings + "\nindex: " + index + "\nfolder: " + odd + "\n");
  // No sibling of the atomic save is left behind.
  TStrings names;
  for (const auto& entry : fs::directory_iterator(env.Home()))
    names.push_back(entry.path().filename());
  // A directory is read in no particular order, so the names are sorted before the comparison. The
  // lock file is expected to stay after the edits.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (TStrings{"cifs.ini", "cifs.ini.lock"}));
}

TEST(CliConfig, UsageErrors) {
  TTempEnvironment env;
  // An unknown action, an action without its path, one with two paths, and an unknown option.
  for (const TStrings& args :
       {TStrings{"config", "frobnicate"}, TStrings{"config", "add-folder"},
        TStrings{"config", "add-index", "a", "b"}, TStrings{"config", "--frob"}}) {
    auto result = RunProgram("karven-cli", args);
    EXPECT_EQ(result.ExitCode, 2) << args[1];
    EXPECT_NE(result.Err.find("karven-cli --help"), std::string::npos);
  }
  // The arguments are checked before anything is saved, so not even the first edit's index path
  // was written.
  EXPECT_FALSE(fs::exists(env.Home() + "cifs.ini"));
}

TEST(CliConfig, RefusesADamagedOrForeignSettingsFileAndChangesNothing) {
  TTempEnvironment env;
  const std::string settings = env.Home() + "cifs.ini";
  const std::string good = SettingsFileBytes("CifsIni", {"/x.dat"}, {"/f"});
  std::string version2 = good;
  version2[11] = 2;  // the short after "CifsIni"
  std::string zeroInName = good;
  // The size stays the same, so the zero byte itself has to be noticed; a check of lengths alone
  // would let this file pass.
  zeroInName[zeroInName.size() - 1] = '\0';
  struct Case {
    std::string bytes, message;
  };
  // The first three do not begin with the right header, and an empty file counts among them. The
  // other four do, but are a byte short, a byte too long, of another version, or hold a zero in a
  // name.
  const Case cases[] = {
      {SettingsFileBytes("CIFSINI", {"/x.dat"}, {"/f"}), "not a KARVEN settings file"},
      {"", "not a KARVEN settings file"},
      {"[Settings]\nfolder=/f\n", "not a KARVEN settings file"},
      {good.substr(0, good.size() - 1), "the settings file is damaged"},
      {good + "x", "the settings file is damaged"},
      {version2, "the settings file is damaged"},
      {zeroInName, "the settings file is damaged"},
  };
  fs::create_directories(env.Home());
  for (const Case& c : cases) {
    // Showing the lists is refused just like adding and removing, so no command prints part of a
    // damaged file.
    for (const TStrings& args : {TStrings{"config"}, TStrings{"config", "add-folder", "/"},
                                 TStrings{"config", "remove-index", "/x.dat"}}) {
      // Written anew before each run, so that a change made by one command could not hide in the
      // next one's result.
      WriteFile(settings, c.bytes);
      auto result = RunProgram("karven-cli", args);
      EXPECT_EQ(result.ExitCode, 1) << c.message << " " << args.size();
      EXPECT_EQ(result.Out, "");
      EXPECT_EQ(result.Err,
                "karven-cli: " + settings + ": " + c.message + "; it was left as it is\n");
      EXPECT_EQ(ReadFile(settings), c.bytes);
    }
  }
}

// A settings file this user may not read (a folder there counts as missing).
TEST(CliConfig, ASettingsFileThatCannotBeReadFails) {
  TTempEnvironment env;
  const std::string settings = env.Home() + "cifs.ini";
  WriteFile(settings, "CifsIni");
  // Meant to run in the child process of EXPECT_EXIT, because the privileges given up here are not
  // taken back.
  const auto listAndEdit = [&] {
    test::BecomeUnprivileged(env.Root());
    ::chmod(settings.c_str(), 0);
    bool ok = true;
    for (const TStrings& args : {TStrings{"config"}, TStrings{"config", "add-folder", "/"}}) {
      auto result = RunProgram("karven-cli", args);
      std::fprintf(stderr, "%d %s\n", result.ExitCode, result.Err.c_str());
      // Both commands are run even if the first one disappoints, and each prints its result, so a
      // failure shows what either of them said.
      ok = ok && result.ExitCode == 1 &&
           result.Err.find("Error: Cannot open file") != std::string::npos;
    }
    ::chmod(settings.c_str(), 0600);
    // The file can be read again here because its mode was just set back; the edit must not have
    // replaced its contents.
    return ok && ReadFile(settings) == "CifsIni";
  };
  EXPECT_EXIT(std::_Exit(listAndEdit() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(CliConfig, AnEditWaitsForAnotherProcessEditingTheSettings) {
  TTempEnvironment env;
  fs::create_directories(env.Home());
  TFileLock other;
  // The test takes the same lock an edit needs, so the program started below cannot get past it
  // until Release.
  ASSERT_EQ(other.TryAcquire(env.Home() + "cifs.ini.lock"), TFileLock::Acquired);
  const std::string err = env.Root() + "err.txt";
  test::TRunningProgram edit("karven-cli", {"config", "add-folder", "/"}, err);
  // The message proves that the edit has reached the lock, which has to be so before the settings
  // are changed under it. The error file may not exist yet in the first rounds, hence the check
  // before reading.
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return fs::exists(err) && ReadFile(err).find(
                                      "waiting for another KARVEN process to "
                                      "release the settings") != std::string::npos;
      },
      20000));
  EXPECT_TRUE(edit.Running());
  // The other process saves its change meanwhile; the waiting edit keeps it.
  WriteFile(env.Home() + "cifs.ini", SettingsFileBytes("CifsIni", {"/x.dat"}, {}));
  // Released only after the new settings are written; the other way round, the edit could read the
  // file before the change is in it.
  other.Release();
  EXPECT_EQ(edit.Wait(20000), 0);
  // "/x.dat" comes from the other process, the home index path and the folder "/" from the edit.
  // An edit that had read the settings before waiting would have saved its older lists and lost
  // "/x.dat".
  EXPECT_EQ(ReadFile(env.Home() + "cifs.ini"),
            SettingsFileBytes("CifsIni", {"/x.dat", env.Home() + "index.dat"}, {"/"}));
}

}  // namespace
}  // namespace karven
