// The XP viewer's folder and PATH.
#include "platform/search_path.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "support/temp_env.h"

namespace karven {
namespace {

// Checks how a folder is added to a PATH text, how that is applied to the environment of the
// process, and how the folder is derived from a setting. PathWithFolder gives the new text, or no
// value when the folder is listed already, and AddXpFolderToPath then leaves the variable alone.
TEST(PathWithFolder, AppendsTheFolderOnceWithoutEmptyEntries) {
  struct Case {
    const char* path;
    const char* folder;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"/usr/bin::/bin", "/opt/sxtl/", "/usr/bin:/bin:/opt/sxtl"},
      {":/usr/bin:", "/opt/sxtl", "/usr/bin:/opt/sxtl"},
      {"", "/opt/sxtl", "/opt/sxtl"},
      {"/usr/bin:/opt/sxtl", "/opt/sxtl/", std::nullopt},
      {"/opt/sxtl::/usr/bin", "/opt/sxtl", std::nullopt},
      // Linux names are case-sensitive: another case is another folder.
      {"/usr/bin:/OPT/SXTL", "/opt/sxtl", "/usr/bin:/OPT/SXTL:/opt/sxtl"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathWithFolder(c.path, c.folder), c.result) << c.path;
}

TEST(AddXpFolderToPath, ChangesThePathOfTheProcessOnlyWhenNeeded) {
  test::TTempEnvironment env;
  env.Set("PATH", "/usr/bin::/bin");
  AddXpFolderToPath("/opt/sxtl/");
  EXPECT_EQ(GetEnv("PATH"), "/usr/bin:/bin:/opt/sxtl");
  // The folder is listed already, so even the empty entry must stay: the text is not tidied for
  // its own sake.
  env.Set("PATH", "/opt/sxtl::/bin");
  AddXpFolderToPath("/opt/sxtl");
  EXPECT_EQ(GetEnv("PATH"), "/opt/sxtl::/bin");
  env.Set("PATH", nullptr);
  AddXpFolderToPath("/opt/sxtl");
  EXPECT_EQ(GetEnv("PATH"), "/opt/sxtl");
}

TEST(XpFolderFromSxtl, IsAnExistingFolderOrThePartBeforeTheLastSlash) {
  test::TTempEnvironment env;
  EXPECT_EQ(XpFolderFromSxtl(env.Root() + "home"), env.Root() + "home");
  EXPECT_EQ(XpFolderFromSxtl(env.Root() + "home/"), env.Root() + "home/");
  EXPECT_EQ(XpFolderFromSxtl("/opt/sxtl/xp"), "/opt/sxtl");
  // The only slash is the root itself, so it is kept rather than cut to an empty text.
  EXPECT_EQ(XpFolderFromSxtl("/xp"), "/");
  EXPECT_EQ(XpFolderFromSxtl("sxtl"), "");
}

}  // namespace
}  // namespace karven
