// Shortening paths to a width.
#include "platform/minimize_name.h"

#include <gtest/gtest.h>

namespace karven {
namespace {

// Checks how a path is shortened to a width that the caller's own function measures; Chars counts
// one unit per byte. The full sample path measures 20, so width 19 already costs one folder, width
// 10 leaves "/.../x.cif", and width 9 drops the leading slash too.
int Chars(const std::string& text) { return static_cast<int>(text.size()); }

TEST(MinimizeName, DropsLeadingFoldersFirstAndTheRootLast) {
  struct Case {
    const char* path;
    int width;
    const char* result;
  };
  const Case cases[] = {
      {"/home/ana/data/x.cif", 40, "/home/ana/data/x.cif"},  // fits: unchanged
      {"/home/ana/data/x.cif", 19, "/.../ana/data/x.cif"},
      {"/home/ana/data/x.cif", 15, "/.../data/x.cif"},
      {"/home/ana/data/x.cif", 10, "/.../x.cif"},
      {"/home/ana/data/x.cif", 9, ".../x.cif"},
      {"/home/ana/data/x.cif", 3, ".../x.cif"},  // the name is never cut
      {"data/sub/x.cif", 10, ".../x.cif"},
      {"/long-file-name.cif", 5, "/long-file-name.cif"},
      {"x.cif", 2, "x.cif"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MinimizeName(c.path, c.width, Chars), c.result) << c.path << " " << c.width;
}

}  // namespace
}  // namespace karven
