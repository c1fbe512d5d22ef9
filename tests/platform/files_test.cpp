// Lines, the atomic save and path keys.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/errors.h"
#include "support/temp_env.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempEnvironment;
using test::WriteFile;

// CR LF counts as one line end, and a line end that closes the text opens no further line. In
// "a\r\r\nb" the first CR ends "a", then CR LF together ends an empty line, so the result is "a",
// "", "b".
TEST(SplitLines, BreaksAtCrLfAndCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"", {}},
      {"\n", {""}},
      {"x", {"x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

// Sorted because directory_iterator gives entries in no particular order. Hidden names are listed
// too, so a leftover sibling beginning with a dot shows up in an exact comparison.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFileAtomic, ReplacesTheFileKeepingItsPermissionsAndLeavesNoSibling) {
  TTempEnvironment env;
  const std::string path = env.Root() + "cifs.ini";
  WriteFile(path, "old contents");
  ::chmod(path.c_str(), 0640);
  // The saved file has to take its mode from the file it replaces; 0640 is set explicitly above so
  // that the result does not depend on the umask.
  SaveFileAtomic(path, "new");
  EXPECT_EQ(ReadFile(path), "new");
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The full listing is compared, so any temporary name left by the save fails here. "home" comes
  // from the environment, not from this test.
  EXPECT_EQ(FolderEntries(env.Root()), (std::vector<std::string>{"cifs.ini", "home"}));
}

// A sibling goes only when its name belongs to this file, its age is past the limit and nobody
// holds its lock. Each of the four surviving names breaks one of these conditions.
TEST(SaveFileAtomic, RemovesOldUnlockedSiblingsOfKilledSavesOnly) {
  TTempEnvironment env;
  const std::string path = env.Root() + "index.dat";
  WriteFile(path, "old");
  // What killed saves leave: an old sibling, an old one that a running save holds
  // locked, a young one (a save that has just begun), and an old sibling of another
  // file and a name of another pattern, which are no concern of this save.
  const std::string old = env.Root() + ".index.dat.a1B2c3";
  const std::string locked = env.Root() + ".index.dat.d4E5f6";
  const std::string young = env.Root() + ".index.dat.g7H8i9";
  const std::string other = env.Root() + ".cindex.dat.j1K2l3";
  // Seven characters follow the last dot, where the names above have six, so this one must survive
  // although it is old and unlocked.
  const std::string longer = env.Root() + ".index.dat.m4N5o6p";
  for (const std::string& sibling : {old, locked, young, other, longer}) WriteFile(sibling, "x");
  // Five seconds beyond the limit, so these files count as stale whenever the save reads the
  // clock.
  const auto past =
      fs::file_time_type::clock::now() - std::chrono::seconds(StaleSaveAgeSeconds + 5);
  // The young sibling is left out and keeps the write time it was just given.
  for (const std::string& sibling : {old, locked, other, longer})
    fs::last_write_time(sibling, past);
  // A flock lock belongs to the open file description, so it conflicts with a second open of the
  // file even within one process. The test can therefore play the running save itself. Closing the
  // descriptor releases the lock, so it stays open until the checks are done.
  const int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  SaveFileAtomic(path, "new");
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(longer));
  ::close(holder);
}

TEST(KeepDamagedFile, KeepsTheBytesBesideTheFileAndNeverReplacesAKeptOne) {
  TTempEnvironment env;
  const std::string path = env.Root() + "cindex.dat";
  WriteFile(path, "first damage");
  const std::string first = KeepDamagedFile(path);
  // NAME.damaged-YYYYMMDD-HHMMSS in local time.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d-", &local);
  // The first 9 is the length of ".damaged-", the second that of the eight date digits and their
  // dash. The time of day is not compared, since the clock may have moved on since the call.
  EXPECT_EQ(first.substr(0, path.size() + 9 + 9), path + ".damaged-" + day);
  // 15 is YYYYMMDD, a dash and HHMMSS: 8 + 1 + 6.
  EXPECT_EQ(first.size(), path.size() + 9 + 15);
  // The file stays, and a later save that replaces it leaves the kept bytes alone.
  EXPECT_EQ(ReadFile(path), "first damage");
  // The new contents differ from the first damage, so the checks below can tell which bytes each
  // kept file holds.
  SaveFileAtomic(path, "second damage");
  EXPECT_EQ(ReadFile(first), "first damage");
  // A name taken (the same second, or kept by hand) gets a suffix instead.
  std::vector<std::string> taken;
  // Names are taken for the current second and the three after it, so the next call meets a taken
  // name even if the clock ticks in between.
  for (int k = 0; k < 4; ++k) {
    const std::time_t then = std::time(nullptr) + k;
    ::localtime_r(&then, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    taken.push_back(path + ".damaged-" + stamp);
    // The name of the first kept file may be among these; it must not be overwritten, because its
    // bytes are checked again below.
    if (!fs::exists(taken.back())) WriteFile(taken.back(), "taken");
  }
  const std::string suffixed = KeepDamagedFile(path);
  // The suffix counts from 2, the unsuffixed name being the first.
  EXPECT_TRUE(suffixed.ends_with("-2")) << suffixed;
  EXPECT_EQ(ReadFile(suffixed), "second damage");
  EXPECT_EQ(ReadFile(first), "first damage");
  for (const std::string& name : taken) {
    // This one holds "first damage", not "taken", and has been checked already.
    if (name == first) continue;
    EXPECT_EQ(ReadFile(name), "taken");
  }
}

TEST(SaveFileAtomic, SavesASymlinkAtItsTarget) {
  TTempEnvironment env;
  WriteFile(env.Root() + "real/index.dat", "old");
  fs::create_symlink(env.Root() + "real/index.dat", env.Root() + "link.dat");
  // Renaming a new file onto the link's own name would turn the link into a plain file and leave
  // the target old, so the link has to be resolved first.
  SaveFileAtomic(env.Root() + "link.dat", "new");
  EXPECT_TRUE(fs::is_symlink(env.Root() + "link.dat"));
  EXPECT_EQ(ReadFile(env.Root() + "real/index.dat"), "new");
}

// A save that changes only the head writes it into the same file; anything else, or a
// file that another name shares, is left for a whole save.
TEST(PatchFileHead, WritesTheHeadInPlaceOnlyWhenAllElseIsTheSameAndNoOtherNameSeesIt) {
  // The head is the first four bytes in each case. With secondName a hard link shares the file,
  // and an in-place write would show through it. In the last case the file on disk is shorter than
  // the head itself.
  struct TCase {
    const char* onDisk;
    const char* bytes;
    bool secondName;
    bool patched;
  } cases[] = {
      {"OLDHrest of the file", "NEWHrest of the file", false, true},
      {"OLDHrest of the file", "NEWHrest of the filE", false, false},
      {"OLDHrest of the file", "NEWHrest of the file and more", false, false},
      {"OLDHrest of the file and more", "NEWHrest of the file", false, false},
      {"OLDHrest of the file", "NEWHrest of the file", true, false},
      {"OLD", "NEWH", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.onDisk) + " -> " + c.bytes);
    TTempEnvironment env;
    const std::string path = env.Root() + "index.dat";
    WriteFile(path, c.onDisk);
    if (c.secondName) fs::create_hard_link(path, env.Root() + "backup.dat");
    struct stat before {};
    ::stat(path.c_str(), &before);
    EXPECT_EQ(PatchFileHead(path, c.bytes, 4), c.patched);
    // A refusal must leave the file untouched: the caller still has to do the whole save, and
    // until then the old contents count.
    EXPECT_EQ(ReadFile(path), c.patched ? c.bytes : c.onDisk);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The inode stays the same in every case, since the function either writes into the existing
    // file or does nothing. Unlike a streamed save, it does not fall back to replacing the file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (c.secondName) {
      EXPECT_EQ(ReadFile(env.Root() + "backup.dat"), c.onDisk);
    }
  }
}

// A save handed over in pieces: the head is written in place where nothing else
// differs and no other name shares the file; anything else replaces the file whole,
// starting with the bytes it had matched, however the pieces fall.
TEST(TStreamedSave, PatchesTheHeadInPlaceOrReplacesTheFileWholeForAnyPieces) {
  // Large enough for the matched bytes to be copied over several windows.
  std::string large(3'000'000, 'x');
  // The letters repeat only every 26 bytes (a, h, o, v, c and so on), so a window copied to a
  // slightly wrong offset changes the contents and is noticed.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
  std::string largeChanged = large;
  // With the four head bytes in front, the first difference lies at offset 2,500,004, so a long
  // matched stretch has to be carried over into the new file.
  largeChanged[2'500'000] = '!';
  struct TCase {
    const char* name;
    std::string onDisk;  // "-": no file
    std::string bytes;
    bool secondName;
    bool patched;
  } cases[] = {
      {"head only", "OLDHrest of the file", "NEWHrest of the file", false, true},
      {"same bytes", "OLDHrest", "OLDHrest", false, true},
      {"last byte", "OLDHrest of the file", "NEWHrest of the filE", false, false},
      {"longer", "OLDHrest of the file", "NEWHrest of the file and more", false, false},
      {"shorter", "OLDHrest of the file and more", "NEWHrest of the file", false, false},
      {"shared", "OLDHrest of the file", "NEWHrest of the file", true, false},
      {"head cut short", "OLD", "NEW", false, false},
      {"no file", "-", "NEWHrest", false, false},
      {"large, head only", "OLDH" + large, "NEWH" + large, false, true},
      {"large, far change", "OLDH" + large, "NEWH" + largeChanged, false, false},
  };
  for (const TCase& c : cases) {
    // Pieces of one byte, pieces of three that cut the four-byte head in two, and pieces of 1 MiB
    // that hold a small case whole.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      // The large files in pieces of a few kilobytes: byte by byte would take long.
      if (c.bytes.size() > 1000) piece = std::max<std::size_t>(piece, 4093);
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      TTempEnvironment env;
      const std::string folder = env.Root() + "save/";
      // Made explicitly because the "no file" case writes nothing into the folder before the save.
      fs::create_directories(folder);
      const std::string path = folder + "index.dat";
      const bool existed = c.onDisk != "-";
      if (existed) WriteFile(path, c.onDisk);
      if (c.secondName) fs::create_hard_link(path, folder + "backup.dat");
      // Without a file stat fails and this stays zeroed, which is why the inodes are compared only
      // if the file existed.
      struct stat before {};
      ::stat(path.c_str(), &before);
      TStreamedSave save(path, 4);
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        save.Write(std::string_view(c.bytes).substr(at, piece));
      // Finish returns true when the file was kept and at most its head written, which includes
      // identical bytes. "OLD" to "NEW" gives false: three bytes do not fill the head of four,
      // though the sizes agree.
      EXPECT_EQ(save.Finish(), c.patched);
      // A plain comparison instead of EXPECT_EQ, so that a failure does not print megabytes of
      // text.
      EXPECT_TRUE(ReadFile(path) == c.bytes);
      struct stat after {};
      ::stat(path.c_str(), &after);
      if (existed) {
        // A patched file keeps its inode and a replaced one gets a new one, so this confirms what
        // Finish reported.
        EXPECT_EQ(after.st_ino == before.st_ino, c.patched);
      }
      if (c.secondName) {
        EXPECT_EQ(ReadFile(folder + "backup.dat"), c.onDisk);
      }
      std::vector<std::string> expected = {"index.dat"};
      // Inserted in front because FolderEntries returns sorted names. The save object still exists
      // at this point, so its sibling must be gone once Finish returns, not just after
      // destruction.
      if (c.secondName) expected.insert(expected.begin(), "backup.dat");
      EXPECT_EQ(FolderEntries(folder), expected);
    }
  }
}

TEST(TStreamedSave, AnUnfinishedSaveLeavesTheOldFileAndNoSiblingAndASymlinkIsSavedAtItsTarget) {
  TTempEnvironment env;
  const std::string path = env.Root() + "real/index.dat";
  WriteFile(path, "OLDHrest of the file");
  {
    // Finish is not called, so leaving this block has to discard the sibling and the changed head
    // alike.
    TStreamedSave save(path, 4);
    save.Write("NEWHrest of");
    // The first piece differs only in the head. This one brings the first other difference, at
    // offset 12, where the file has "the" and the save "another".
    save.Write(" another file");  // the sibling has begun
  }
  EXPECT_EQ(ReadFile(path), "OLDHrest of the file");
  EXPECT_EQ(FolderEntries(env.Root() + "real"), std::vector<std::string>{"index.dat"});

  fs::create_symlink(path, env.Root() + "link.dat");
  // The first text changes only the head and is written in place; the second differs further on
  // and replaces the file. Both routes must go through the link to its target.
  for (const char* bytes : {"NEWHrest of the file", "NEWHrest of another file"}) {
    TStreamedSave save(env.Root() + "link.dat", 4);
    save.Write(bytes);
    save.Finish();
    EXPECT_TRUE(fs::is_symlink(env.Root() + "link.dat"));
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

TEST(SaveFileAtomic, FailureRaisesTheCreateErrorAndLeavesTheOldFile) {
  TTempEnvironment env;
  const std::string folder = env.Root() + "ro/";
  WriteFile(folder + "cifs.ini", "precious");
  // Runs in a child process, because root ignores folder permissions and the test process must
  // keep its own rights. Without write permission on the folder no sibling can be created. _Exit
  // skips destructors, so the child does not run that of env, which the parent still uses.
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(env.Root());
        ::chmod(folder.c_str(), 0555);
        bool raised = false;
        try {
          SaveFileAtomic(folder + "cifs.ini", "overwritten");
        } catch (const EFileCreateError& error) {
          // The error has to name the file the caller asked for, not the temporary sibling whose
          // creation failed.
          raised = error.Path() == folder + "cifs.ini";
        }
        std::_Exit(raised && ReadFile(folder + "cifs.ini") == "precious" &&
                           FolderEntries(folder) == std::vector<std::string>{"cifs.ini"}
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LoadFileBytes, MissingFileRaisesTheOpenError) {
  TTempEnvironment env;
  EXPECT_THROW(LoadFileBytes(env.Root() + "none"), EFileOpenError);
  EXPECT_THROW(LoadLines(env.Root()), EFileOpenError);  // a folder is no text file
}

// A file that grows while it is read is read as far as it reached when opened, so
// that a writer that keeps appending cannot lead a reader past the size it was
// chosen for; a FIFO without a writer reads as empty instead of waiting for one.
TEST(LoadFileBytes, ReadsAFileAsItWasWhenOpenedAndNeverWaitsForAFifo) {
  TTempEnvironment env;
  const std::string path = env.Root() + "growing.txt";
  WriteFile(path, "one\ntwo\n");
  {
    // Chunks of four bytes: the first holds just "one\n", so "two" is still unread when the file
    // grows.
    TFileLineReader reader(path, 4);
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "one");
    std::FILE* append = std::fopen(path.c_str(), "a");
    ASSERT_NE(append, nullptr);
    for (int i = 0; i < 1000; ++i) std::fputs("more\n", append);
    std::fclose(append);
    std::vector<std::string> rest;
    while (reader.Next(line)) rest.emplace_back(line);
    // Reading stops at the eight bytes present at opening, so none of the appended lines appears.
    EXPECT_EQ(rest, std::vector<std::string>{"two"});
  }
  const std::string fifo = env.Root() + "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A child process, because SIGALRM would otherwise end the whole test run. Death by that signal
  // is not exit code 0, so waiting counts as a failure.
  EXPECT_EXIT(
      {
        ::alarm(20);  // a reader that waits for a writer is ended here
        const bool empty = LoadFileBytes(fifo).empty() && LoadLines(fifo).empty();
        TFileLineReader reader(fifo);
        std::string_view line;
        std::_Exit(empty && !reader.Next(line) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PathKey, IsAbsoluteWithSymlinksResolvedAndCaseKept) {
  TTempEnvironment env;
  WriteFile(env.Root() + "Data/X.CIF", "");
  fs::create_directory_symlink(env.Root() + "Data", env.Root() + "alias");
  // The temporary folder may itself be reached through a symlink, so the expected prefix is
  // resolved as well.
  const std::string root = fs::canonical(env.Root()).string() + "/";
  EXPECT_EQ(PathKey(env.Root() + "alias/X.CIF"), root + "Data/X.CIF");
  // "sub" does not exist, yet the ".." after it must cancel it.
  EXPECT_EQ(PathKey(env.Root() + "Data/./sub/../X.CIF"), root + "Data/X.CIF");
  // The last part need not exist: the link in front of it is resolved and the missing name is kept
  // as given.
  EXPECT_EQ(PathKey(env.Root() + "alias/Missing.cif"), root + "Data/Missing.cif");
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is put back below for the tests that
  // follow.
  fs::current_path(env.Root());
  EXPECT_EQ(PathKey("Data/X.CIF"), root + "Data/X.CIF");
  fs::current_path(previous);
}

// The slash stays with the folder part, so path and name joined give the original again. All
// trailing slashes are stripped, except that the root remains "/".
TEST(FileNameParts, SplitAtTheLastSlash) {
  EXPECT_EQ(ExtractFileName("/a/b/c.cif"), "c.cif");
  EXPECT_EQ(ExtractFilePath("/a/b/c.cif"), "/a/b/");
  EXPECT_EQ(ExtractFileName("c.cif"), "c.cif");
  EXPECT_EQ(ExtractFilePath("c.cif"), "");
  EXPECT_EQ(IncludeTrailingSlash("/a"), "/a/");
  EXPECT_EQ(ExcludeTrailingSlash("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingSlash("/"), "/");
}

// Only the text after the last slash counts, so a folder called "set.cif" gives no kind. ".cif" is
// an extension even with nothing before it, but in "tar.gz" the "tar" has no dot in front and is
// therefore a name, not the first of two extensions.
TEST(FileKindOf, TellsTheKindByTheLastExtensionOfTheNameInAnyCase) {
  const struct {
    const char* path;
    TFileKind kind;
  } cases[] = {
      {"/data/X.CIF", TFileKind::Cif},
      {"run/final.Res", TFileKind::Res},
      {"a.ins", TFileKind::Ins},
      {"query.MOL", TFileKind::Mol},
      {"old.pbd", TFileKind::Pbd},
      {"/data/set.Zip", TFileKind::Zip},
      {"x.cif.bak", TFileKind::Other},
      {"/data/set.cif/readme", TFileKind::Other},
      {"/data/set.cif/", TFileKind::Other},
      {"name.", TFileKind::Other},
      {"cif", TFileKind::Other},
      {".cif", TFileKind::Cif},
      {"x.cifs", TFileKind::Other},
      {"", TFileKind::Other},
      // Tar archives, compressed ones by their two extensions.
      {"old/set.tar", TFileKind::Tar},
      {"set.TGZ", TFileKind::Tar},
      {"set.tar.gz", TFileKind::Tar},
      {"set.Tar.Bz2", TFileKind::Tar},
      {"set.tar.xz", TFileKind::Tar},
      {"x.cif.gz", TFileKind::Other},
      {"tar.gz", TFileKind::Other},
      {"set.tar.zst", TFileKind::Other},
      {"/data/set.tar.gz/readme", TFileKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(FileKindOf(c.path), c.kind) << c.path;
}

}  // namespace
}  // namespace karven

namespace karven {
namespace {

// Texts with every kind of line end, cut into chunks of every small size, must give the
// lines SplitLines gives: a CR LF split between two reads included.
TEST(FileLineReader, GivesTheLinesOfSplitLinesWhateverTheChunks) {
  test::TTempEnvironment env;
  const std::string path = env.Root() + "lines.txt";
  // "a\r\r\nb\n\rc" gives "a", "", "b", "", "c": LF followed by CR is two line ends, unlike CR LF.
  // The line of 300 characters spans several chunks at every size up to 64.
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "a\n",
                                          "a\r\n",
                                          "a\r",
                                          "\n",
                                          "\r\n\r\n",
                                          "a\r\nb\rc\nd",
                                          "a\r\r\nb\n\rc",
                                          "line one\r\nline two\r\n\r\nlast",
                                          std::string(300, 'x') + "\r\n" + std::string(5, 'y')};
  for (const std::string& text : texts) {
    test::WriteFile(path, text);
    // Chunks of one byte split every CR LF between two reads; 65536 takes each text in one.
    for (std::size_t chunk : {1, 2, 3, 5, 8, 64, 65536}) {
      TFileLineReader reader(path, chunk);
      std::vector<std::string> lines;
      // Each view is copied into a string before the next call, so no view has to outlive it.
      for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
      EXPECT_EQ(lines, SplitLines(text)) << "chunk " << chunk << " text '" << text << "'";
    }
  }
  EXPECT_THROW(TFileLineReader(env.Root() + "missing.txt"), EFileOpenError);
}

// Line ends anywhere in an eight-byte step, against a splitter that looks at one byte
// at a time.
TEST(SplitLines, AgreesWithAByteByByteSplitOnRandomTexts) {
  // The reference for both splitters, kept simple enough to check by eye. A CR takes a directly
  // following LF with it, and text after the last line end becomes a line only if it is not empty.
  auto byteByByte = [](const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] != '\r' && text[k] != '\n') {
        line += text[k];
        continue;
      }
      lines.push_back(line);
      line.clear();
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  };
  test::TTempEnvironment env;
  // The fixed seed makes every run draw the same texts, so a failing round can be repeated by its
  // number.
  std::mt19937 random(3);
  const char alphabet[] = {
      'a',  'b',    '\r',  '\n',
      '\0', '\x8d', '\x8a'};  // CR and LF with the high bit set are no line ends
  for (int round = 0; round < 300; ++round) {
    // Lengths from 0 to 69 cover the empty text and tails that do not fill an eight-byte step.
    std::string text(random() % 70, ' ');
    // Three bytes in four are "a" or "b"; the rest are drawn from all seven. About one byte in
    // fourteen is thus a CR or LF, which leaves lines of varied length with some ends side by
    // side.
    for (char& c : text) c = random() % 4 ? alphabet[random() % 2] : alphabet[random() % 7];
    const auto expected = byteByByte(text);
    ASSERT_EQ(SplitLines(text), expected) << round;
    test::WriteFile(env.Root() + "t.txt", text);
    // Chunks of 1 to 9 bytes, so that reads end on either side of an eight-byte step.
    TFileLineReader reader(env.Root() + "t.txt", 1 + random() % 9);
    std::vector<std::string> lines;
    for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
    ASSERT_EQ(lines, expected) << round;
  }
}

}  // namespace
}  // namespace karven

namespace karven {
namespace {

TEST(CreateNewFile, NeverWritesThroughWhatStandsAtTheName) {
  test::TTempEnvironment env;
  const std::string victim = env.Root() + "victim.txt", link = env.Root() + "link.txt";
  test::WriteFile(victim, "precious");
  fs::create_symlink(victim, link);
  // The name is taken by the link itself, so creation must fail instead of following it to the
  // victim. The next line expects the same for a plain file.
  EXPECT_THROW(CreateNewFile(link, "planted"), EFileCreateError);
  EXPECT_THROW(CreateNewFile(victim, "again"), EFileCreateError);
  EXPECT_EQ(test::ReadFile(victim), "precious");
  // The same link is refused on request and followed by default, as the next line shows.
  EXPECT_THROW(LoadFileBytes(link, TSymlinks::Refuse), EFileOpenError);
  EXPECT_EQ(LoadFileBytes(link), "precious");

  CreateNewFile(env.Root() + "new.txt", "a\r\nb\r\n");
  // The CR LF pairs come back unchanged: neither writing nor loading translates line ends.
  EXPECT_EQ(LoadFileBytes(env.Root() + "new.txt", TSymlinks::Refuse), "a\r\nb\r\n");
  // Only the owner may read or write a file created this way; group and others get no access.
  EXPECT_EQ(fs::status(env.Root() + "new.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace karven
