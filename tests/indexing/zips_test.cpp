// The zip shell: member names and extensions, and listing and extracting real
// archives with the real unzip tool, leftovers and planted symlinks included.
#include "indexing/zips.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>

#include "indexing/records.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "storage/ciffile.h"
#include "support/recording_frontend.h"
#include "support/shared_data.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TRecordingFrontEnd;
using test::TTempEnvironment;
using test::WriteFile;

TEST(MemberNames, ExtensionsAndUnsafeNames) {
  EXPECT_EQ(MemberExtension("data/sub/x.cif"), ".cif");
  EXPECT_EQ(MemberExtension("data.d/README"), "");
  EXPECT_EQ(MemberExtension("README"), "");
  EXPECT_EQ(MemberExtension("a/b.tar.gz"), ".gz");
  for (const char* name : {"/etc/passwd", "../x.cif", "a/../../x.cif", "a/..", "..", ""})
    EXPECT_TRUE(UnsafeMemberName(name)) << name;
  for (const char* name : {"a/x.cif", "a..b/x.cif", "...", "x..cif", "./x.cif"})
    EXPECT_FALSE(UnsafeMemberName(name)) << name;
}

TEST(ZipShell, FiltersKeepExtensionsInAnyLetterCase) {
  TZipShell shell;
  shell.Members = {"a.cif", "B.CIF", "c.ins", "d.res", "README", "e.cif.bak", "dir.cif/f", "g.Ins"};
  shell.KeepExtensions(".ins", ".cif");
  EXPECT_EQ(shell.Members, (std::vector<std::string>{"a.cif", "B.CIF", "c.ins", "g.Ins"}));
  shell.KeepExtension(".ins");
  EXPECT_EQ(shell.Members, (std::vector<std::string>{"c.ins", "g.Ins"}));
}

TEST(ZipShell, RefusesWithoutStartingTheToolWhenThereIsNothingToDo) {
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TZipShell shell;
  shell.SetWorkingFolder(env.Root());
  EXPECT_EQ(shell.ListFile, env.Root() + "list.txt");
  WriteFile(shell.ListFile, "kept");
  shell.Archive = "/earlier.zip";
  shell.Members = {"earlier.cif"};
  EXPECT_FALSE(shell.ListArchive(env.Root() + "missing.zip"));
  EXPECT_TRUE(shell.Members.empty());
  EXPECT_TRUE(shell.Archive.empty()) << "no archive listed before may be extracted";
  EXPECT_EQ(ReadFile(shell.ListFile), "kept") << "the tool was not started";
  shell.Members = {"x.cif"};
  EXPECT_FALSE(shell.ExtractListed()) << "no archive listed";
  shell.Archive = "/some.zip";
  shell.Members.clear();
  EXPECT_FALSE(shell.ExtractListed()) << "nothing listed";
  EXPECT_FALSE(shell.ExtractMember("../outside.cif"));
}

class ZipShellToolTest : public ::testing::Test {
 protected:
  ZipShellToolTest() {
    shell.ToolFolder = ProgramFolder();
    shell.SetWorkingFolder(env.Root() + "tmp/");
    fs::create_directories(env.Root() + "tmp");
  }
  TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  TZipShell shell;
};

TEST_F(ZipShellToolTest, ListsAndExtractsIntoTheFolderPathsOfTheMembers) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string archive = data + "structures/zip/member-folders.zip";
  // Leftovers of an earlier run, read-only, must not stand in the way.
  WriteFile(shell.ListFile, "old\n");
  ::chmod(shell.ListFile.c_str(), 0444);
  const std::string copy = shell.WorkingFolder + "project/run2/2000507.cif";
  WriteFile(copy, "a copy of another archive's member");
  ::chmod(copy.c_str(), 0444);

  ASSERT_TRUE(shell.ListArchive(archive));
  EXPECT_EQ(shell.Archive, archive);
  std::vector<std::string> names = shell.Members;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "project/README", "project/run1/final/1100772.cif", "project/run1/final/thpp.ins",
                "project/run1/refine/sucrose_p1.res", "project/run2/2000507.cif"}));
  shell.KeepExtensions(".ins", ".cif");
  ASSERT_TRUE(shell.ExtractListed());
  EXPECT_EQ(ReadFile(copy), ReadFile(data + "structures/cif/2000507.cif"));
  EXPECT_TRUE(FileExists(shell.WorkingFolder + "project/run1/final/thpp.ins"));
  EXPECT_FALSE(fs::exists(shell.WorkingFolder + "project/README")) << "not listed, not extracted";
}

TEST_F(ZipShellToolTest, AMemberThatCannotBeExtractedLeavesNoStaleCopy) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string copy = shell.WorkingFolder + "not/in/the/archive.cif";
  WriteFile(copy, "left by another archive");
  ASSERT_TRUE(shell.ListArchive(data + "structures/zip/member-folders.zip"));
  EXPECT_FALSE(shell.ExtractMember("not/in/the/archive.cif"));
  EXPECT_FALSE(fs::exists(copy));

  // The same through an archive record whose archive has gone since it was indexed.
  WriteFile(copy, "left by another archive");
  TZipFile record(&shell);
  record.FileName = env.Root() + "gone.zip";
  EXPECT_EQ(MemberFile(record, "not/in/the/archive.cif"), copy);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(MemberFile(record, "../../escape.cif"), "") << "never a path outside the folder";
}

TEST_F(ZipShellToolTest, ReadCopiesGoButTheOneTheViewerShowsStays) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  ASSERT_EQ(shell.ListAndExtractStructures(data + "structures/zip/member-folders.zip", false),
            TArchiveRead::Read);
  const std::string shown = shell.WorkingFolder + "project/run2/2000507.cif";
  ASSERT_TRUE(fs::exists(shown));
  shell.KeptCopy = shown;
  { const TExtractedCopies copies(shell); }
  EXPECT_TRUE(fs::exists(shown));
  EXPECT_FALSE(fs::exists(shell.WorkingFolder + "project/run1")) << "emptied folders go";
}

TEST_F(ZipShellToolTest, AListingKeepsTheStructureMembers) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  EXPECT_TRUE(shell.ListArchive(data + "structures/zip/member-folders.zip"));
  shell.KeepExtensions(".ins", ".cif");
  std::vector<std::string> names = shell.Members;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"project/run1/final/1100772.cif",
                                      "project/run1/final/thpp.ins", "project/run2/2000507.cif"}));
  EXPECT_FALSE(fs::exists(shell.WorkingFolder + "project")) << "listing extracts nothing";
  EXPECT_FALSE(shell.ListArchive(env.Root() + "gone.zip"));
  EXPECT_TRUE(shell.Members.empty()) << "never the names of the archive listed before";
}

TEST_F(ZipShellToolTest, ASymlinkPlantedAtTheListFileIsNotFollowed) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string victim = env.Root() + "victim.txt";
  WriteFile(victim, "precious");
  fs::create_symlink(victim, shell.ListFile);
  ASSERT_TRUE(shell.ListArchive(data + "structures/zip/member-folders.zip"));
  shell.KeepExtension(".cif");
  fs::remove(shell.ListFile);
  fs::create_symlink(victim, shell.ListFile);
  EXPECT_TRUE(shell.ExtractListed());
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(ZipShellToolTest, TheToolMissingIsAFailedListing) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  shell.ToolFolder = env.Root() + "nothing-here/";
  env.Set("PATH", "/nonexistent");
  EXPECT_FALSE(shell.ListArchive(data + "structures/zip/member-folders.zip"));
  EXPECT_TRUE(shell.Members.empty());
  EXPECT_FALSE(shell.Cancelled());
}

TEST_F(ZipShellToolTest, UnreadableArchivesListNoMembers) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  WriteFile(env.Root() + "text.zip", "no archive\n");
  for (const std::string& path :
       {data + "structures/zip/empty.zip", data + "structures/zip/Archiv_damaged.zip",
        env.Root() + "text.zip"}) {
    EXPECT_TRUE(shell.ListArchive(path)) << path;
    EXPECT_TRUE(shell.Members.empty()) << path;
  }
}

// Sets the modification time of `path` `seconds` before now.
void MakeOlder(const std::string& path, int seconds) {
  const timespec moment{std::time(nullptr) - seconds, 0};
  const timespec times[2] = {moment, moment};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(ZipShellToolTest, PartialCopiesThatAKilledRunLeftGoAtTheNextHold) {
  const std::string archive = env.Root() + "a.zip";
  const std::string folder = shell.WorkingFolder;
  test::WriteArchive(archive, {{"deep/er/big.cif", std::string(100000, 'x')}});
  WriteFile(env.Root() + "list", test::ListFileText({"deep/er/big.cif"}));
  // The tool killed in the middle of the member, by a file size limit at its default
  // signal action.
  std::vector<std::string> words{shell.ToolFolder + "pkunzip", "-e",  "-d", "-o", archive,
                                 "@" + env.Root() + "list",    folder};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{4096, 4096};
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const std::vector<std::string> left = test::FilesBelow(folder);
  ASSERT_EQ(left.size(), 1u);
  const std::string partial = left[0];
  ASSERT_EQ(partial.rfind("deep/er/.pkunzip-", 0), 0u) << partial;

  // Beside it: one a running tool holds, one just begun, and a file of another name.
  WriteFile(folder + ".pkunzip-000000000001", "locked");
  WriteFile(folder + ".pkunzip-000000000002", "young");
  WriteFile(folder + "other.cif", "old, but not the tool's");
  const int held = ::open((folder + ".pkunzip-000000000001").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (const char* name : {".pkunzip-000000000001", "other.cif"}) MakeOlder(folder + name, 120);

  // A partial copy younger than a minute may belong to a run that is still going.
  { const TTempFolderHold hold(shell); }
  EXPECT_TRUE(fs::exists(folder + partial));
  MakeOlder(folder + partial, 120);
  { const TTempFolderHold hold(shell); }
  EXPECT_EQ(
      test::FilesBelow(folder),
      (std::vector<std::string>{".pkunzip-000000000001", ".pkunzip-000000000002", "other.cif"}));
  EXPECT_FALSE(fs::exists(folder + "deep")) << "the folders it leaves empty go with it";
  ::close(held);
}

}  // namespace
}  // namespace karven
