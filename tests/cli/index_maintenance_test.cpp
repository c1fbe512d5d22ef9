// karven-cli update, clean, clear and info as a user runs them, and two processes
// that meet at the index and the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/files.h"
#include "platform/lock.h"
#include "support/run_process.h"
#include "support/shared_data.h"
#include "support/structure_texts.h"
#include "support/temp_env.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TTempEnvironment;
using test::WriteFile;

// The value of the info line that starts with `key`.
std::string InfoLine(const std::string& out, const std::string& key) {
  std::size_t start = out.find(key);
  if (start == std::string::npos) return "";
  start += key.size();
  return out.substr(start, out.find('\n', start) - start);
}

TEST(CliIndexMaintenance, UpdateCleanClearAndInfo) {
  TTempEnvironment env;
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "a.cif", test::CifText(10));
  WriteFile(tree + "sub/b.cif", test::CifText(10));  // the same cell as a.cif
  WriteFile(tree + "sub/c.cif", test::CifText(12));
  for (const char* name : {"a.cif", "sub/b.cif", "sub/c.cif"}) test::SetFileTime(tree + name, 0);

  auto first = RunProgram("karven-cli", {"update", tree});
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  // New files are not logged; the summary line counts them.
  EXPECT_EQ(first.Out,
            "Update summary (files): 3 added, 0 changed, 0 removed, 0 skipped, 0 unreadable, "
            "0 unchanged; messages about single files: 0\n");
  auto info = RunProgram("karven-cli", {"info"});
  EXPECT_EQ(InfoLine(info.Out, "count: "), "3");
  const std::string updated = InfoLine(info.Out, "updated: ");
  EXPECT_NE(updated, "never");

  test::SetFileTime(tree + "sub/c.cif", 10);
  auto second = RunProgram("karven-cli", {"update", "--limit", "1", tree});
  EXPECT_EQ(second.ExitCode, 0);
  EXPECT_EQ(second.Out.rfind("The file has been updated: " + tree + "sub/c.cif\n", 0), 0u)
      << second.Out;
  EXPECT_EQ(std::count(second.Out.begin(), second.Out.end(), '\n'), 4);
  EXPECT_NE(second.Out.find("\nUpdate summary (files): 0 added, 1 changed, 0 removed, 0 skipped, "
                            "0 unreadable, 2 unchanged; messages about single files: 0\n"),
            std::string::npos)
      << second.Out;

  EXPECT_EQ(RunProgram("karven-cli", {"clean"}).Out, "count: 3\n");
  EXPECT_EQ(RunProgram("karven-cli", {"clean", "--same-cells"}).Out, "count: 2\n");
  fs::remove(tree + "sub/c.cif");
  EXPECT_EQ(RunProgram("karven-cli", {"clean", "--dead-links"}).Out, "count: 1\n");
  auto found = RunProgram("karven-cli", {"cell", "10", "11", "12", "90", "100", "90"});
  EXPECT_EQ(found.Out, tree + "a.cif\n");

  auto cleared = RunProgram("karven-cli", {"clear"});
  EXPECT_EQ(cleared.ExitCode, 0);
  EXPECT_EQ(cleared.Out, "count: 0\n");
  info = RunProgram("karven-cli", {"info"});
  EXPECT_EQ(InfoLine(info.Out, "count: "), "0");
  EXPECT_NE(InfoLine(info.Out, "updated: "), "never") << "the date is kept";
}

TEST(CliIndexMaintenance, UsageErrorsAndAFolderThatIsNotThere) {
  TTempEnvironment env;
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"update"},
                                             {"update", "/a", "--list"},
                                             {"update", "--all-drives", "--list"},
                                             {"update", "--limit"},
                                             {"update", "--fast", "/a"},
                                             {"clean", "extra"},
                                             {"clean", "--everything"},
                                             {"clear", "now"}}) {
    auto result = RunProgram("karven-cli", args);
    EXPECT_EQ(result.ExitCode, 2) << args.back();
  }
  EXPECT_FALSE(fs::exists(env.Home() + "index.dat")) << "a usage error writes nothing";
  auto missing = RunProgram("karven-cli", {"update", env.Root() + "missing"});
  EXPECT_EQ(missing.ExitCode, 0);
  EXPECT_NE(missing.Err.find("passed over"), std::string::npos);
  EXPECT_TRUE(fs::exists(env.Home() + "index.dat"));
}

TEST(CliIndexMaintenance, LeavesAnIndexFileItCannotReadAlone) {
  TTempEnvironment env;
  fs::create_directories(env.Home() + "index.dat");
  WriteFile(env.Root() + "tree/a.cif", test::CifText(10));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"update", env.Root() + "tree"}, {"clean", "--same-cells"}, {"clear"}}) {
    auto result = RunProgram("karven-cli", args);
    EXPECT_EQ(result.ExitCode, 1) << args[0];
    EXPECT_NE(result.Err.find("Error: The index file could not be read"), std::string::npos)
        << result.Err;
    EXPECT_TRUE(fs::is_directory(env.Home() + "index.dat"));
  }
}

TEST(CliIndexMaintenance, WaitsForAnotherProcessHoldingTheIndex) {
  TTempEnvironment env;
  WriteFile(env.Root() + "tree/a.cif", test::CifText(10));
  fs::create_directories(env.Home());
  TFileLock other;
  ASSERT_EQ(other.TryAcquire(env.Home() + "index.dat.lock"), TFileLock::Acquired);
  const std::string err = env.Root() + "err.txt";
  test::TRunningProgram update("karven-cli", {"update", env.Root() + "tree"}, err);
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return fs::exists(err) && ReadFile(err).find(
                                      "waiting for another KARVEN process to "
                                      "release the index") != std::string::npos;
      },
      20000));
  EXPECT_TRUE(update.Running());
  EXPECT_FALSE(fs::exists(env.Home() + "index.dat"));
  other.Release();
  EXPECT_EQ(update.Wait(20000), 0);
  EXPECT_EQ(InfoLine(RunProgram("karven-cli", {"info"}).Out, "count: "), "1");
}

TEST(CliIndexMaintenance, CtrlCStopsTheUpdateAndKeepsWhatItDid) {
  TTempEnvironment env;
  WriteFile(env.Root() + "tree/a.cif", test::CifText(10));
  WriteFile(env.Root() + "tree/b.zip", "an archive that waits for the temporary folder");
  // Another process holds the temporary folder, so the update stops at the archive.
  const std::string temp = env.Root() + "cache/karven/cifs_tmp";
  fs::create_directories(temp);
  ::chmod(temp.c_str(), 0700);
  TFileLock other;
  ASSERT_EQ(other.TryAcquire(temp), TFileLock::Acquired);
  const std::string err = env.Root() + "err.txt";
  test::TRunningProgram update("karven-cli", {"update", env.Root() + "tree"}, err);
  ASSERT_TRUE(test::WaitFor(
      [&] {
        return fs::exists(err) &&
               ReadFile(err).find("release the temporary folder") != std::string::npos;
      },
      20000));
  update.Signal(SIGINT);
  EXPECT_EQ(update.Wait(20000), 1);
  auto info = RunProgram("karven-cli", {"info"});
  EXPECT_EQ(InfoLine(info.Out, "count: "), "1") << "the plain file was saved";
  EXPECT_EQ(InfoLine(info.Out, "updated: "), "never") << "no completed update";
}

}  // namespace
}  // namespace karven
