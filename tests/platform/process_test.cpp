// Running a program without a shell: exit statuses, programs that are not there,
// a run stopped by its cancel flag, and a program left running on its own.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {
namespace {

TEST(RunProgramAndWait, ExitStatusesAndPrograms) {
  EXPECT_TRUE(RunProgramAndWait("/bin/true", {}).Succeeded());
  TProgramRun failed = RunProgramAndWait("/bin/false", {});
  EXPECT_EQ(failed.State, TProgramRun::Exited);
  EXPECT_EQ(failed.ExitCode, 1);
  // A program that is not there fails to start; POSIX lets the spawn report that as a
  // child that exits with 127 instead (as it does under valgrind).
  const TProgramRun missing = RunProgramAndWait("/no/such/program", {});
  EXPECT_TRUE(missing.State == TProgramRun::NotStarted ||
              (missing.State == TProgramRun::Exited && missing.ExitCode == 127));
  EXPECT_FALSE(missing.Succeeded());
  // An argument is one word whatever it holds: no shell ever sees it.
  test::TTempEnvironment env;
  const std::string marker = env.Root() + "marker";
  EXPECT_TRUE(RunProgramAndWait("/usr/bin/test", {"-e", marker + "; touch " + marker}).ExitCode ==
              1);
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

TEST(RunProgramAndWait, CancelStopsTheProgram) {
  test::TRecordingFrontEnd frontEnd;
  const bool cancel = true;
  const auto start = std::chrono::steady_clock::now();
  TProgramRun run = RunProgramAndWait("/bin/sleep", {"30"}, &cancel);
  EXPECT_EQ(run.State, TProgramRun::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Polls `done` every 10 ms for up to `seconds`; its last answer.
template <typename TDone>
bool WaitFor(TDone done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StartProgramDetached, RunsInTheFolderInAGroupOfItsOwnAndLeavesNoZombie) {
  test::TTempEnvironment env;
  const std::string folder = env.Root() + "work folder";
  std::filesystem::create_directories(folder);
  // The shell reports where it runs, its argument, its pid and its process group, and
  // renames the report into place so that the test never reads half of it.
  const std::string script =
      "pwd -P > report.tmp; printf '%s\\n' \"$1\" $$ >> report.tmp;"
      " cut -d' ' -f5 /proc/$$/stat >> report.tmp; mv report.tmp report";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartProgramDetached("/bin/sh", {"-c", script, "sh", "one word; touch x"}, folder));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "it waited";
  const std::string report = folder + "/report";
  ASSERT_TRUE(WaitFor([&] { return ::access(report.c_str(), F_OK) == 0; }, 10));

  const std::vector<std::string> lines = LinesOf(test::ReadFile(report));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::filesystem::canonical(folder).string());
  EXPECT_EQ(lines[1], "one word; touch x");
  EXPECT_NE(::access((folder + "/x").c_str(), F_OK), 0) << "an argument reached a shell";
  const pid_t pid = std::stoi(lines[2]);
  EXPECT_EQ(lines[3], lines[2]) << "the program leads a process group of its own";
  EXPECT_NE(::getpgrp(), pid);
  // An ended child that nobody waits for stays a zombie, which still takes signals.
  EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10))
      << "the ended program was not collected";
}

TEST(StartProgramDetached, FailsWhenTheProgramCannotStart) {
  test::TTempEnvironment env;
  const std::string noProgram = env.Root() + "no-program";
  test::WriteFile(noProgram, "neither a script nor a binary\n");
  ::chmod(noProgram.c_str(), 0755);
  const struct {
    std::string Program, Folder;
  } cases[] = {
      {env.Root() + "missing", env.Root()},
      {noProgram, env.Root()},
      {"/bin/true", env.Root() + "no such folder"},
  };
  for (const auto& run : cases)
    EXPECT_FALSE(StartProgramDetached(run.Program, {}, run.Folder))
        << run.Program << " in " << run.Folder;
}

TEST(FindExecutable, LooksInTheFoldersInOrderAndOnlyAtPrograms) {
  test::TTempEnvironment env;
  test::WriteFile(env.Root() + "a/tool", "");
  test::WriteFile(env.Root() + "b/tool", "#!/bin/true\n");
  ::chmod((env.Root() + "b/tool").c_str(), 0755);
  EXPECT_EQ(FindExecutable("tool", {env.Root() + "a", env.Root() + "b/"}), env.Root() + "b/tool");
  EXPECT_EQ(FindExecutable("b", {env.Root()}), "") << "a folder is no program";
  env.Set("PATH", ":relative:/usr/bin::/bin");
  EXPECT_EQ(SearchPathFolders(), (std::vector<std::string>{"/usr/bin", "/bin"}));
}

}  // namespace
}  // namespace karven
