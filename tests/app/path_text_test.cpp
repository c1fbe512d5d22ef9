// Paths shown in windows and read back from them, byte for byte.
#include "app/path_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <string>

#include "support/temp_env.h"

namespace karven {
namespace {

TEST(PathText, EveryByteStringComesBackAndValidUtf8ShowsAsItsCharacters) {
  struct TCase {
    const char* name;
    std::string bytes;
    bool shownAsQtShowsIt;  // valid UTF-8: the text is Qt's own
  };
  const TCase cases[] = {
      {"ascii", "/data/cifs/a.cif", true},
      {"utf-8", "/data/M\xc3\xbcller/\xe2\x82\xac/\xf0\x9f\x98\x80.cif", true},
      {"latin-1 byte", "/tmp/x/M\xfcller", false},
      {"bytes that no sequence starts with", "/a\x80\xbf\xff\xfe", false},
      {"sequence cut short at the end", "/a\xc3", false},
      {"sequence cut short by ascii", "/a\xe2\x82/b", false},
      {"overlong slash", "/a\xc0\xaf", false},
      {"encoded surrogate", "/a\xed\xa0\x80", false},
      {"beyond U+10FFFF", "/a\xf4\x90\x80\x80", false},
      {"empty", "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = PathText(c.bytes);
    EXPECT_EQ(PathBytes(text), c.bytes);
    EXPECT_EQ(text == QFile::decodeName(QByteArray::fromStdString(c.bytes)), c.shownAsQtShowsIt);
  }
  // Each byte that is not UTF-8 is one character of its own.
  EXPECT_EQ(PathText("M\xfcller").size(), 6);
}

TEST(PathText, AnExistingPathIsFoundFromTheTextQtShowsForIt) {
  test::TTempEnvironment env;
  const std::string folder = env.Root() + "M\xfcller";
  std::filesystem::create_directories(folder + "/sub");
  const QString qtText = QFile::decodeName(QByteArray::fromStdString(folder + "/sub"));
  EXPECT_NE(PathBytes(qtText), folder + "/sub") << "Qt's text has lost the byte";
  EXPECT_EQ(ExistingPathBytes(qtText), folder + "/sub");
  EXPECT_EQ(ExistingPathBytes(PathText(folder)), folder);
  // Two entries that Qt shows alike: nothing is guessed.
  std::filesystem::create_directories(env.Root() + "M\xfdller");
  EXPECT_EQ(ExistingPathBytes(qtText), PathBytes(qtText));
  // A path to make (Save As) keeps its found folder and its new name.
  std::filesystem::remove(env.Root() + "M\xfdller");
  EXPECT_EQ(ExistingPathBytes(qtText + "/new.txt"), folder + "/sub/new.txt");
}

}  // namespace
}  // namespace karven
