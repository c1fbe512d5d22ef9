// karven-cli update, clean, clear and info as a user runs them, and two processes
// that meet at the index and the temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "indexing/update.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/process.h"
#include "support/run_process.h"
#include "support/shared_data.h"
#include "support/structure_texts.h"
#include "support/temp_env.h"
#include "workspace/workspace.h"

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

// A lock file that a writer of the home cannot open: the update stops with an error
// naming it and saves nothing, where taking no lock would let one save overwrite
// another. Run as an unprivileged user, since root opens a file of mode 000.
TEST(CliIndexMaintenance, ALockFileThatCannotBeOpenedStopsTheUpdate) {
  struct TCase {
    const char* Name;
    void (*Spoil)(const std::string& lockPath);
  };
  const TCase cases[] = {
      {"a lock file no one may open", [](const std::string& lock) { ::chmod(lock.c_str(), 0); }},
      {"a symlink in place of the lock file",
       [](const std::string& lock) {
         fs::remove(lock);
         fs::create_symlink("/tmp", lock);
       }},
      {"a FIFO in place of the lock file",
       [](const std::string& lock) {
         fs::remove(lock);
         ::mkfifo(lock.c_str(), 0666);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempEnvironment env;
    WriteFile(env.Root() + "tree/a.cif", test::CifText(10));
    ASSERT_EQ(RunProgram("karven-cli", {"update", env.Root() + "tree"}).ExitCode, 0);
    WriteFile(env.Root() + "tree/b.cif", test::CifText(12));
    const std::string lockPath = env.Home() + "index.dat.lock";
    ASSERT_TRUE(fs::exists(lockPath));
    const std::string before = ReadFile(env.Home() + "index.dat");
    EXPECT_EXIT(
        {
          test::BecomeUnprivileged(env.Root());
          c.Spoil(lockPath);
          const auto update = RunProgram("karven-cli", {"update", env.Root() + "tree"});
          std::fprintf(stderr, "%d %s\n", update.ExitCode, update.Err.c_str());
          const bool ok =
              update.ExitCode == 1 &&
              update.Err.find(std::string(MsgLockRefused) + "\n" + lockPath) != std::string::npos &&
              ReadFile(env.Home() + "index.dat") == before;
          std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The lock file takes the permissions of the home's writers whatever the umask, also
// when an older lock file was made for its owner alone, so that a second user of a
// shared home waits for the first instead of saving over its records.
TEST(CliIndexMaintenance, TheLockFileCanBeOpenedByEveryWriterOfTheHome) {
  struct TCase {
    mode_t Folder;
    bool OldLock;  // a lock file of mode 0600 is there already
    mode_t Lock;
  };
  const TCase cases[] = {
      {0770, false, 0660}, {0770, true, 0660}, {0700, false, 0600}, {0777, false, 0666}};
  const mode_t mask = ::umask(077);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Folder) + (c.OldLock ? " old lock" : ""));
    TTempEnvironment env;
    WriteFile(env.Root() + "tree/a.cif", test::CifText(10));
    fs::create_directories(env.Home());
    ::chmod(env.Home().c_str(), c.Folder);
    const std::string lockPath = env.Home() + "index.dat.lock";
    if (c.OldLock) {
      WriteFile(lockPath, "");
      ::chmod(lockPath.c_str(), 0600);
    }
    EXPECT_EQ(RunProgram("karven-cli", {"update", env.Root() + "tree"}).ExitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(lockPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.Lock);
  }
  ::umask(mask);
}

// A cifs.ini that is a folder is passed over as a missing file, with a line naming
// it, where reading it ended every command at its start; an edit leaves it alone.
TEST(CliIndexMaintenance, ASettingsFileThatIsAFolderCountsAsMissing) {
  TTempEnvironment env;
  WriteFile(env.Root() + "tree/a.cif", test::CifText(10));
  const std::string settings = env.Home() + "cifs.ini";
  fs::create_directories(settings);
  const auto update = RunProgram("karven-cli", {"update", env.Root() + "tree"});
  EXPECT_EQ(update.ExitCode, 0) << update.Err;
  EXPECT_NE(update.Err.find(MsgSettingsNotAFile + settings), std::string::npos) << update.Err;
  const auto cell = RunProgram("karven-cli", {"cell", "10", "11", "12", "90", "100", "90"});
  EXPECT_EQ(cell.ExitCode, 0) << cell.Err;
  EXPECT_EQ(cell.Out, PathKey(env.Root()) + "/tree/a.cif\n");
  const auto edit = RunProgram("karven-cli", {"config", "add-folder", env.Root() + "tree"});
  EXPECT_EQ(edit.ExitCode, 1);
  EXPECT_NE(edit.Err.find(settings), std::string::npos) << edit.Err;
  EXPECT_TRUE(fs::is_directory(settings));
}

// A file whose reading runs out of memory is named in the log and passed over, and
// the update goes on, where the whole command ended with "std::bad_alloc". The file
// is one line of 600 MB, more than the 768 MB of address space allow a line buffer.
TEST(CliIndexMaintenance, AFileTooLargeForTheMemoryIsNamedAndTheUpdateGoesOn) {
  TTempEnvironment env;
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "a.cif", test::CifText(10));
  WriteFile(tree + "big.cif", "");
  fs::resize_file(tree + "big.cif", std::uintmax_t{600} << 20);
  const auto update = [&] {
    const rlim_t limit = rlim_t{768} << 20;
    const rlimit memory{limit, limit};
    ::setrlimit(RLIMIT_AS, &memory);
    const auto result = RunProgram("karven-cli", {"update", "--limit", "1000", tree});
    std::fprintf(stderr, "%d [%s] %s\n", result.ExitCode, result.Out.c_str(), result.Err.c_str());
    return result.ExitCode == 0 &&
           result.Out.find(std::string(MsgNotEnoughMemory) + tree + "big.cif") != std::string::npos;
  };
  EXPECT_EXIT(std::_Exit(update() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(InfoLine(RunProgram("karven-cli", {"info"}).Out, "count: "), "1");
}

// A folder whose path is longer than the system lets a program open is named in the
// log instead of being passed over in silence; the rest of the tree is indexed.
TEST(CliIndexMaintenance, APathBeyondTheSystemsLimitIsLogged) {
  TTempEnvironment env;
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "a.cif", test::CifText(10));
  // Made step by step from an open folder, as no call takes such a path whole.
  const std::string segment(200, 'd');
  int folder = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  std::string deep = tree;
  while (deep.size() < PATH_MAX + 2 * segment.size()) {
    ASSERT_EQ(::mkdirat(folder, segment.c_str(), 0755), 0);
    const int next = ::openat(folder, segment.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(folder);
    ASSERT_GE(next, 0);
    folder = next;
    deep += segment + "/";
  }
  const std::string text = test::CifText(12);
  const int file = ::openat(folder, "b.cif", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(file);
  ::close(folder);
  const auto update = RunProgram("karven-cli", {"update", tree});
  EXPECT_EQ(update.ExitCode, 0) << update.Err;
  const std::size_t logged = update.Out.find(MsgPathTooLong + tree + segment + "/");
  ASSERT_NE(logged, std::string::npos) << update.Out;
  const std::string line = update.Out.substr(logged, update.Out.find('\n', logged) - logged);
  EXPECT_GE(line.size() - std::string(MsgPathTooLong).size(), std::size_t{PATH_MAX} - 1) << line;
  EXPECT_EQ(InfoLine(RunProgram("karven-cli", {"info"}).Out, "count: "), "1");
  // A name of this length is beyond what remove_all can reach.
  EXPECT_TRUE(RunProgramAndWait("/bin/rm", {"-rf", tree + segment}).Succeeded());
}

}  // namespace
}  // namespace karven
