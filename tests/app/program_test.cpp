// The karven program started as a user starts it, on the offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace karven
