// Running a program without a shell: exit statuses, programs that are not there,
// and a run stopped by its cancel flag.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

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
