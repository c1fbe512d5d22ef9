// The karven program started as a user starts it, on the offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/files.h"
#include "platform/folders.h"
#include "support/run_process.h"
#include "support/temp_env.h"

namespace karven {
namespace {

namespace fs = std::filesystem;

ino_t Inode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(Program, StartsRecordsItselfAndResavesTheSettingsUnchanged) {
  test::TTempEnvironment env;
  env.Set("QT_QPA_PLATFORM", "offscreen");
  const std::string settings = env.Home() + "cifs.ini";
  const std::string bytes = test::SettingsFileBytes("CifsIni", {"/data/a.dat"}, {"/data"});
  test::WriteFile(settings, bytes);
  const ino_t before = Inode(settings);
  const std::string store = env.Root() + "config/Vardo/KARVEN.conf";

  test::TRunningProgram karven("karven", {});
  ASSERT_TRUE(test::WaitFor([&] { return FileExists(store); }, 20000))
      << "no settings store written";
  // The write-back comes right after the store in the start-up: give it its moment.
  EXPECT_TRUE(test::WaitFor([&] { return Inode(settings) != before; }, 5000))
      << "cifs.ini was not saved again";
  EXPECT_TRUE(karven.Running());
  EXPECT_EQ(test::ReadFile(settings), bytes);
  const std::string stored = test::ReadFile(store);
  EXPECT_NE(stored.find("PATH=" + ExcludeTrailingSlash(ProgramFolder())), std::string::npos);
  EXPECT_NE(stored.find("VERSION=@ByteArray("), std::string::npos);
  EXPECT_TRUE(fs::is_directory(env.Root() + "cache/karven/cifs_tmp"));
}

// Ended by the session (SIGTERM), the program ends as Exit ends it: the windows keep
// their places and the list its columns for the next start, which reads them back.
// The box that reports the start's update waits for an answer; the session's end
// closes it and ends the program rather than leaving it waiting.
TEST(Program, EndedByTheSessionWhileTheStartsUpdateBoxIsOpenItEnds) {
  test::TTempEnvironment env;
  env.Set("QT_QPA_PLATFORM", "offscreen");
  test::TRunningProgram karven("karven", {"/update"});
  ASSERT_TRUE(test::WaitFor([&] { return FileExists(env.Home() + "index.dat"); }, 20000));
  // Given its moment to show the box before the session ends.
  EXPECT_FALSE(test::WaitFor([&] { return !karven.Running(); }, 1000));
  karven.Signal(SIGTERM);
  EXPECT_EQ(karven.Wait(10000), 0);
}

TEST(Program, EndedByTheSessionItRemembersItsWindowsForTheNextStart) {
  test::TTempEnvironment env;
  env.Set("QT_QPA_PLATFORM", "offscreen");
  const std::string store = env.Root() + "config/Vardo/KARVEN.conf";
  // The line of the store that begins with `key`.
  auto remembered = [&](const std::string& key) {
    const std::string text = test::ReadFileIfThere(store);
    const std::size_t at = text.find("\n" + key);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
  };
  std::string geometry;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    // The first start gets a size of its own from Qt's option; the second none.
    test::TRunningProgram karven(
        "karven", start == 1 ? std::vector<std::string>{"-qwindowgeometry", "600x380"}
                             : std::vector<std::string>{});
    ASSERT_TRUE(test::WaitFor([&] { return FileExists(store); }, 20000));
    // Given its moment to show the window before the session ends.
    EXPECT_FALSE(test::WaitFor([&] { return !karven.Running(); }, 1000));
    karven.Signal(SIGTERM);
    EXPECT_EQ(karven.Wait(10000), 0);
    EXPECT_NE(remembered("MainWindowSplitter"), "");
    EXPECT_NE(remembered("ResultColumns"), "");
    ASSERT_NE(remembered("MainWindowGeometry"), "");
    // The second start placed the window where the first left it, at that size.
    if (start == 1) geometry = remembered("MainWindowGeometry");
    EXPECT_EQ(remembered("MainWindowGeometry"), geometry);
  }
}

}  // namespace
}  // namespace karven
