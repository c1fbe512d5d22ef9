// karven-cli as a user runs it: help, version, usage errors and info.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "support/run_process.h"
#include "support/temp_env.h"
#include "workspace/workspace.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::TTempEnvironment;

// Runs karven-cli as a separate program and compares its exit status, standard output and standard
// error with what a user should see. Status 2 stands for a usage error, 1 for a file that cannot
// be read and 0 for the rest. Each test sets up its own TTempEnvironment before the first run,
// because the settings and the index are looked up in that home folder. Several tests also look at
// the folder afterwards, to show that help and info leave no files behind.
TEST(CliUsage, HelpVersionAndErrors) {
  TTempEnvironment env;
  auto help = RunProgram("karven-cli", {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("info"), std::string::npos);
  auto version = RunProgram("karven-cli", {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "karven-cli 1.3\n");
  // No command at all, an unknown command, and one argument too many for info. Each must leave
  // standard output empty, so that a script reading it gets no half result.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {"frobnicate"}, {"info", "a", "b"}}) {
    auto result = RunProgram("karven-cli", args);
    // The first list is empty, so args[0] may not be touched for it.
    EXPECT_EQ(result.ExitCode, 2) << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(result.Out.empty());
    EXPECT_NE(result.Err.find("karven-cli --help"), std::string::npos);
  }
}

TEST(CliUsage, HelpAfterAnyCommandShowsThatCommandsHelpAndRunsNothing) {
  TTempEnvironment env;
  const std::vector<std::string> commands = {
      "info",  "config", "reduce", "cell",      "read-cell", "update",          "clean",
      "clear", "atoms",  "render", "structure", "title",     "conindex-update", "net"};
  auto overview = RunProgram("karven-cli", {"--help"});
  for (const std::string& command : commands) {
    // The line break and two blanks in front and the blank behind make this match a whole entry:
    // "cell" is not found inside the line of "read-cell".
    EXPECT_NE(overview.Out.find("\n  " + command + " "), std::string::npos) << command;
    // After other words too, even ones that would be errors.
    for (const std::vector<std::string>& args : {std::vector<std::string>{command, "--help"},
                                                 {command, "-h"},
                                                 {command, "1", "--frobnicate", "-h"}}) {
      auto result = RunProgram("karven-cli", args);
      EXPECT_EQ(result.ExitCode, 0) << command;
      // rfind with position 0 can match only at the very start, so this tests that the output
      // begins with the command's own usage line.
      EXPECT_EQ(result.Out.rfind("Usage: karven-cli " + command + " ", 0), 0u) << result.Out;
      EXPECT_NE(result.Out.find("Exit status:"), std::string::npos) << command;
      EXPECT_EQ(result.Err, "") << command;
    }
  }
  EXPECT_NE(RunProgram("karven-cli", {"cell", "--help"}).Out.find("_base64"), std::string::npos);
  // Checked before the title search further down, which does run a command. A help request that
  // had started "update" or "clean" on its way could show up here as a new file.
  EXPECT_TRUE(fs::is_empty(env.Home())) << "help runs no command";
  EXPECT_FALSE(fs::exists(env.Root() + "cache"));
  // After "--" the words are arguments: the title "--help" is searched for.
  auto searched = RunProgram("karven-cli", {"title", "--", "--help"});
  EXPECT_EQ(searched.ExitCode, 0) << searched.Err;
  EXPECT_EQ(searched.Out, "");
}

TEST(CliUsage, OptionsTakeTheirValueAfterAnEqualsSignToo) {
  TTempEnvironment env;
  test::WriteFile(env.Root() + "given.ini", test::SettingsFileBytes("CifsIni", {"/x.dat"}, {}));
  // "--format=tsv" and "--format tsv" are the same.
  auto joined = RunProgram("karven-cli", {"info", "--format=tsv", env.Root() + "given.ini"});
  auto apart = RunProgram("karven-cli", {"info", "--format", "tsv", env.Root() + "given.ini"});
  EXPECT_EQ(joined.ExitCode, 0);
  EXPECT_EQ(joined.Out, apart.Out);
  // Equal output alone would also hold if both runs had ignored the file, so the index path from
  // given.ini is looked for as well.
  EXPECT_NE(joined.Out.find("index\t/x.dat\n"), std::string::npos) << joined.Out;
  // Only the first '=' splits: the rest is the value.
  auto value = RunProgram("karven-cli", {"info", "--format=tsv=x"});
  EXPECT_EQ(value.ExitCode, 2);
  EXPECT_EQ(value.Err.rfind("karven-cli: option --format: 'tsv=x' is none of text, tsv, json\n", 0),
            0u)
      << value.Err;
  // A switch that takes no value but is given one, an option whose value is missing, an unknown
  // name with a value, and -0 together with --format.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"reduce", "10", "10", "10", "90", "90", "90", "--raw=yes"},
        {"info", "--format"},
        {"info", "--frobnicate=1"},
        {"info", "-0", "--format=json"}}) {
    auto result = RunProgram("karven-cli", args);
    EXPECT_EQ(result.ExitCode, 2) << args.back();
    EXPECT_EQ(result.Out, "") << args.back();
  }
}

TEST(CliInfo, PrintsTheListsOfTheHomeSettingsWithoutWritingAnything) {
  TTempEnvironment env;
  const std::string settings = env.Home() + "cifs.ini";
  const std::string bytes =
      test::SettingsFileBytes("CifsIni", {"/data/a.dat"}, {"/data/cifs", "/mnt/more"});
  test::WriteFile(settings, bytes);
  // A rewrite with the same bytes would pass the comparison of contents; only the time of the last
  // write gives it away.
  const auto before = fs::last_write_time(settings);
  auto result = RunProgram("karven-cli", {"info"});
  EXPECT_EQ(result.ExitCode, 0);
  // The home folder's index.dat is listed after the file from the settings although it does not
  // exist yet, which is also why the count is 0.
  EXPECT_EQ(result.Out, "home: " + env.Home() + "\nsettings: " + settings +
                            "\nindex: /data/a.dat\nindex: " + env.Home() +
                            "index.dat\nfolder: /data/cifs\nfolder: /mnt/more\n"
                            "count: 0\nupdated: never\n");
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(test::ReadFile(settings), bytes);
  EXPECT_EQ(fs::last_write_time(settings), before);
  // One entry in the home folder means cifs.ini alone: no index.dat, lock file or temporary copy
  // was made.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.Home()), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(env.Root() + "cache"));
}

TEST(CliInfo, ReadsAGivenSettingsFile) {
  TTempEnvironment env;
  struct Case {
    std::string bytes, out, err;
  };
  const std::string given = env.Root() + "given.ini";
  const std::string head = "home: " + env.Home() + "\nsettings: " + given + "\n";
  const std::string good = test::SettingsFileBytes("CifsIni", {"/x.dat"}, {"/f"});
  // No index.dat yet: no records, never updated.
  const std::string tail = "count: 0\nupdated: never\n";
  const Case cases[] = {
      {good, head + "index: /x.dat\nindex: " + env.Home() + "index.dat\nfolder: /f\n" + tail, ""},
      // A foreign header leaves both lists empty: the index path is not added.
      {test::SettingsFileBytes("CIFSINI", {"/x.dat"}, {"/f"}), head + tail, ""},
      // Cut inside the folder list: one end-of-data box naming the file and a note,
      // what was read whole is listed.
      {good.substr(0, good.size() - 10),
       head + "index: /x.dat\nindex: " + env.Home() + "index.dat\n" + tail,
       "KARVEN: MsgSODE\n" + given + "\nkarven-cli: " + MsgSettingsDamaged + given + "\n"},
  };
  // The cases share one path, each overwriting the file of the case before, so the two head lines
  // stay the same for all of them.
  for (const Case& c : cases) {
    test::WriteFile(given, c.bytes);
    auto result = RunProgram("karven-cli", {"info", given});
    // Info goes on with whatever could be read: a foreign or a cut file still gives status 0, and
    // only the cut one puts anything on standard error. The config command refuses the same kinds
    // of file with status 1.
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, c.out);
    EXPECT_EQ(result.Err, c.err);
  }
}

// A missing index.dat counts as no records and status 0, but one that is there and cannot be read
// has to fail.
TEST(CliInfo, AnIndexFileThatCannotBeReadIsSaidAndFails) {
  TTempEnvironment env;
  const std::string index = env.Home() + "index.dat";
  fs::create_directories(index);  // there, but no file to read
  auto result = RunProgram("karven-cli", {"info"});
  EXPECT_EQ(result.ExitCode, 1);
  // No count may be printed, since "count: 0" would look like an index that is merely empty.
  EXPECT_EQ(result.Out.find("count:"), std::string::npos) << result.Out;
  EXPECT_EQ(result.Err, "karven-cli: the index file cannot be read: " + index + "\n");
}

// Without a settings file the home index path is still listed, unlike with a foreign header, which
// leaves both lists empty.
TEST(CliInfo, FirstStartListsTheIndexPathAndCreatesNoSettings) {
  TTempEnvironment env;
  auto result = RunProgram("karven-cli", {"info"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Out, "home: " + env.Home() + "\nsettings: " + env.Home() + "cifs.ini\nindex: " +
                            env.Home() + "index.dat\ncount: 0\nupdated: never\n");
  EXPECT_FALSE(fs::exists(env.Home() + "cifs.ini"));
}

// A settings file this user may not read (a folder there counts as missing).
TEST(CliInfo, AnUnreadableSettingsFileFails) {
  TTempEnvironment env;
  test::WriteFile(env.Home() + "cifs.ini", "CifsIni");
  // The block runs in a child process, so giving up privileges there does not touch the tests that
  // follow. The privileges go first because mode 0 does not keep root from reading. The child
  // turns its findings into its own exit status, 0 when info gave status 1 and the expected
  // message, and _Exit ends it without running the destructor of env, which the parent still uses.
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(env.Root());
        ::chmod((env.Home() + "cifs.ini").c_str(), 0);
        auto result = RunProgram("karven-cli", {"info"});
        std::fprintf(stderr, "%d %s\n", result.ExitCode, result.Err.c_str());
        std::_Exit(result.ExitCode == 1 &&
                           result.Err.find("Error: Cannot open file") != std::string::npos
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace karven
