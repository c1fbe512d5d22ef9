// pkunzip's command line and exit statuses, and the list file that no symlink may redirect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"
#include "support/shared_data.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ExtractWithTool;
using test::ListFileText;
using test::ListWithTool;
using test::ReadFile;
using test::RunProgram;
using test::TTempEnvironment;
using test::WriteArchive;
using test::WriteFile;
using Args = std::vector<std::string>;

TEST(PkunzipCommandLine, HelpListsTheExitStatusesAndOtherWordsAreUsageErrors) {
  const auto help = RunProgram("pkunzip", {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("pkunzip ARCHIVE -@LISTFILE"), std::string::npos);
  EXPECT_NE(help.Out.find("pkunzip -e -d -o [--limit=BYTES] ARCHIVE @LISTFILE FOLDER"),
            std::string::npos);
  for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
    EXPECT_NE(help.Out.find(status), std::string::npos) << status;

  TTempEnvironment env;
  const std::string zip = env.Root() + "a.zip";
  WriteArchive(zip, {{"x.cif", "data_x\n"}});
  const std::string list = env.Root() + "list";
  const std::string out = env.Root() + "out";
  WriteFile(list, ListFileText({"x.cif"}));
  for (const Args& args :
       {Args{}, Args{zip}, Args{zip, "-@"}, Args{zip, list}, Args{zip, "-@" + list, "extra"},
        Args{"-e", "-d", "-o", zip, list, out}, Args{"-e", "-d", "-o", zip, "@", out},
        Args{"-e", "-o", "-d", zip, "@" + list, out}, Args{"-e", "-d", "-o", zip, "@" + list},
        Args{"-e", "-d", "-o", zip, "@" + list, out, "more"},
        Args{"-e", "-d", "-o", "--limit=0", zip, "@" + list, out},
        Args{"-e", "-d", "-o", "--limit=-5", zip, "@" + list, out},
        Args{"-e", "-d", "-o", "--limit=5k", zip, "@" + list, out},
        Args{"-e", "-d", "-o", "--limit=", zip, "@" + list, out},
        Args{"-e", "-d", "-o", zip, "--limit=5", "@" + list, out}}) {
    const auto run = RunProgram("pkunzip", args);
    EXPECT_EQ(run.ExitCode, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("pkunzip --help"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(list), ListFileText({"x.cif"}));
  EXPECT_FALSE(fs::exists(out));
}

TEST(PkunzipExitStatus, SaysWhatOfTheSurroundingsFailed) {
  TTempEnvironment env;
  const std::string zip = env.Root() + "a.zip";
  WriteArchive(zip, {{"x.cif", "data_x\n"}});
  const std::string list = env.Root() + "list";
  const std::string names = env.Root() + "names";
  WriteFile(names, ListFileText({"x.cif"}));
  WriteFile(env.Root() + "plain-file", "not a folder\n");
  fs::create_directory(env.Root() + "folder.zip");
  struct Case {
    const char* what;
    Args args;
    int status;
  };
  const Case cases[] = {
      {"missing archive", {env.Root() + "none.zip", "-@" + list}, 3},
      {"folder as archive", {env.Root() + "folder.zip", "-@" + list}, 3},
      {"list file in a missing folder", {zip, "-@" + env.Root() + "none/list"}, 4},
      {"missing archive to extract from",
       {"-e", "-d", "-o", env.Root() + "none.zip", "@" + names, env.Root() + "out"},
       3},
      {"missing list file",
       {"-e", "-d", "-o", zip, "@" + env.Root() + "none", env.Root() + "out"},
       4},
      {"target folder in a missing folder",
       {"-e", "-d", "-o", zip, "@" + names, env.Root() + "none/out"},
       4},
      {"target folder is a file",
       {"-e", "-d", "-o", zip, "@" + names, env.Root() + "plain-file"},
       4},
  };
  for (const Case& c : cases) {
    const auto run = RunProgram("pkunzip", c.args);
    EXPECT_EQ(run.ExitCode, c.status) << c.what;
    EXPECT_EQ(test::Lines(run.Err).size(), 1u) << c.what << ": " << run.Err;
  }
  EXPECT_FALSE(fs::exists(list));  // an archive that cannot be opened writes no list
  EXPECT_FALSE(fs::exists(env.Root() + "out"));
}

TEST(PkunzipExitStatus, AnUnreadableArchiveHasNoMembersToExtract) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string damaged = data + "structures/zip/Archiv_damaged.zip";
  const std::string list = env.Root() + "list";
  WriteFile(list, ListFileText({"Archiv/hubert.cif"}));
  auto run = ExtractWithTool(damaged, list, env.Root() + "out");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Archiv/hubert.cif: not in the archive"), std::string::npos) << run.Err;
  WriteFile(list, "");
  run = ExtractWithTool(damaged, list, env.Root() + "out");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(test::FilesBelow(env.Root() + "out"), std::vector<std::string>{});
}

// Runs the tool as an unprivileged user in a death-test child (permission bits do not stop
// root) and exits with the tool's status.
void RunUnprivileged(const std::string& root, const std::string& tool, const Args& args,
                     const std::string& readOnly, mode_t mode) {
  test::BecomeUnprivileged(root);
  ::chmod(readOnly.c_str(), mode);
  std::_Exit(test::RunIn(root, tool, args));
}

TEST(PkunzipExitStatus, MissingPermissions) {
  TTempEnvironment env;
  const std::string tool = ProgramFolder() + "pkunzip";
  const std::string zip = env.Root() + "a.zip";
  const std::string names = env.Root() + "names";
  const std::string out = env.Root() + "out";
  WriteArchive(zip, {{"x.cif", "data_x\n"}});
  WriteFile(names, ListFileText({"x.cif"}));
  fs::create_directories(env.Root() + "ro");
  fs::create_directories(out);
  struct Case {
    const char* what;
    Args args;
    std::string denied;  // made inaccessible in the child
    mode_t mode;
    int status;
  };
  const Case cases[] = {
      {"unreadable archive", {zip, "-@" + env.Root() + "list"}, zip, 0, 3},
      {"list file in a read-only folder",
       {zip, "-@" + env.Root() + "ro/list"},
       env.Root() + "ro",
       0555,
       4},
      {"unreadable list file", {"-e", "-d", "-o", zip, "@" + names, out}, names, 0, 4},
      {"read-only target folder", {"-e", "-d", "-o", zip, "@" + names, out}, out, 0555, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(RunUnprivileged(env.Root(), tool, c.args, c.denied, c.mode),
                ::testing::ExitedWithCode(c.status), "")
        << c.what;
    // The child's mode stays on the file system.
    fs::permissions(c.denied, fs::perms::owner_all, fs::perm_options::add);
  }
  EXPECT_FALSE(fs::exists(out + "/x.cif"));
}

TEST(PkunzipListFile, IsNeverOpenedThroughASymlink) {
  TTempEnvironment env;
  const std::string zip = env.Root() + "a.zip";
  WriteArchive(zip, {{"x.cif", "data_x\n"}});
  const std::string victim = env.Root() + "victim";
  WriteFile(victim, "precious\n");
  const std::string list = env.Root() + "list";
  fs::create_symlink(victim, list);

  auto run = ListWithTool(zip, list);
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_TRUE(fs::is_symlink(list));

  // Names planted elsewhere cannot be fed in through a link either.
  WriteFile(victim, ListFileText({"x.cif"}));
  run = ExtractWithTool(zip, list, env.Root() + "out");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_FALSE(fs::exists(env.Root() + "out/x.cif"));
}

TEST(PkunzipListFile, ANewListFileIsPrivate) {
  TTempEnvironment env;
  const std::string zip = env.Root() + "a.zip";
  WriteArchive(zip, {{"x.cif", "data_x\n"}});
  const mode_t old = ::umask(0);
  const auto run = ListWithTool(zip, env.Root() + "list");
  ::umask(old);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(fs::status(env.Root() + "list").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace karven
