// pkunzip's extraction, as KARVEN runs it: `pkunzip -e -d -o ARCHIVE @LISTFILE FOLDER`.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/shared_data.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ExtractWithTool;
using test::FilesBelow;
using test::ListFileText;
using test::MemberBytes;
using test::ReadFile;
using test::TEntry;
using test::TTempEnvironment;
using test::WriteArchive;
using test::WriteFile;
using Names = std::vector<std::string>;

std::time_t ModificationTime(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mtime;
}

TEST(PkunzipExtract, ExtractsTheNamedMembersWithTheirFoldersAndReplacesOldCopies) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string archive = data + "structures/zip/member-folders.zip";
  const std::string list = env.Root() + "list";
  const std::string out = env.Root() + "cifs_tmp/";  // missing: the tool makes it
  const Names wanted{"project/run1/final/thpp.ins", "project/README"};

  WriteFile(list, ListFileText(wanted));
  auto run = ExtractWithTool(archive, list, out);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(FilesBelow(out), (Names{"project/README", "project/run1/final/thpp.ins"}));
  for (const std::string& name : wanted)
    EXPECT_EQ(ReadFile(out + name), MemberBytes(archive, name));
  EXPECT_EQ(ReadFile(out + "project/README").size(), 35u);

  // Again over an old copy, from a list with LF line ends.
  WriteFile(out + "project/README", "an old copy of another archive's member\n");
  WriteFile(list, ListFileText({"project/README"}, "\n"));
  run = ExtractWithTool(archive, list, out);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadFile(out + "project/README"), MemberBytes(archive, "project/README"));
  EXPECT_EQ(FilesBelow(out), (Names{"project/README", "project/run1/final/thpp.ins"}));
}

TEST(PkunzipExtract, ASubsetOfALargeRealArchive) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string archive = data + "structures/zip/Archiv2.zip";
  const Names wanted{"48/2004870.cif", "49/2004901.cif", "49/2004948.cif"};
  WriteFile(env.Root() + "list", ListFileText(wanted));
  const auto run = ExtractWithTool(archive, env.Root() + "list", env.Root() + "out");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(FilesBelow(env.Root() + "out"), wanted);
  for (const std::string& name : wanted) {
    const std::string bytes = ReadFile(env.Root() + "out/" + name);
    EXPECT_EQ(bytes, MemberBytes(archive, name));
    EXPECT_NE(bytes.find("_space_group_name_H-M_alt"), std::string::npos) << name;
  }
}

TEST(PkunzipExtract, TwoThousandMembers) {
  TTempEnvironment env;
  std::vector<TEntry> entries;
  Names names;
  for (int i = 0; i < 2000; ++i) {
    names.push_back("Messung " + std::to_string(i / 100) + "/Kristall №" + std::to_string(i) +
                    ".cif");
    entries.push_back({names.back(), "data_" + std::to_string(i) + "\n"});
  }
  const std::string archive = env.Root() + "many.zip";
  WriteArchive(archive, entries);
  WriteFile(env.Root() + "list", ListFileText(names));
  const auto run = ExtractWithTool(archive, env.Root() + "list", env.Root() + "out");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  const Names files = FilesBelow(env.Root() + "out");
  EXPECT_EQ(files.size(), 2000u);
  for (const int i : {0, 999, 1999})
    EXPECT_EQ(ReadFile(env.Root() + "out/" + names[i]), "data_" + std::to_string(i) + "\n");
}

TEST(PkunzipExtract, ManyMembersAreExtractedTogetherAndTheirNotesKeepTheListsOrder) {
  TTempEnvironment env;
  // Enough members for several threads; the first, whose CRC is spoiled, fails.
  std::vector<TEntry> entries{{"bad.cif", "data_bad\n", 0, 0, true}};
  Names members;
  for (int i = 0; i < 600; ++i) {
    members.push_back("run" + std::to_string(i % 7) + "/s" + std::to_string(i) + ".cif");
    entries.push_back({members.back(), "data_" + std::to_string(i) + "\n"});
  }
  const std::string archive = env.Root() + "many.zip";
  WriteArchive(archive, entries);
  test::PatchFirstMember(archive, test::Crc, 0x12345678);
  // The list mixes them with names that fail before any reading, in an order of its own.
  Names list(members.rbegin(), members.rend());
  list.insert(list.begin() + 100, "gone-1.cif");
  list.insert(list.begin() + 300, "bad.cif");
  list.insert(list.begin() + 450, "../outside.cif");
  list.push_back("gone-2.cif");
  WriteFile(env.Root() + "list", ListFileText(list));
  const std::string out = env.Root() + "out/";
  const auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 1);
  const std::string about = "pkunzip: " + archive + ": ";
  EXPECT_EQ(run.Err, about + "gone-1.cif: not in the archive\n" + about +
                         "bad.cif: not extracted, CRC error\n" + about +
                         "../outside.cif: refused, name with a '..' segment\n" + about +
                         "gone-2.cif: not in the archive\n");
  Names sorted = members;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(FilesBelow(out), sorted);  // and no temporary file left
  for (int i = 0; i < 600; ++i)
    ASSERT_EQ(ReadFile(out + members[i]), "data_" + std::to_string(i) + "\n") << members[i];
}

TEST(PkunzipExtract, MatchesBackslashNamesAsSlashesAndKeepsCase) {
  TTempEnvironment env;
  const std::string archive = env.Root() + "names.zip";
  WriteArchive(archive, {{"dir\\sub\\x.cif", "data_backslash\n"},
                         {"X.CIF", "data_upper\n"},
                         {"x.cif", "data_lower\n"}});
  const std::string out = env.Root() + "out/";
  WriteFile(env.Root() + "list", ListFileText({"dir/sub/x.cif", "X.CIF", "x.cif"}));
  auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadFile(out + "dir/sub/x.cif"), "data_backslash\n");
  EXPECT_EQ(ReadFile(out + "X.CIF"), "data_upper\n");
  EXPECT_EQ(ReadFile(out + "x.cif"), "data_lower\n");

  // The name as the listing gave it works too; another case is another name.
  fs::remove_all(out);
  WriteFile(env.Root() + "list", ListFileText({"dir\\sub\\x.cif", "x.CIF"}));
  run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(FilesBelow(out), Names{"dir/sub/x.cif"});
  EXPECT_NE(run.Err.find("x.CIF: not in the archive"), std::string::npos) << run.Err;
}

TEST(PkunzipExtract, GivesEachFileTheMembersTime) {
  TTempEnvironment env;
  std::tm local{};
  local.tm_year = 2017 - 1900;
  local.tm_mon = 7;
  local.tm_mday = 16;
  local.tm_hour = 5;
  local.tm_min = 54;
  local.tm_sec = 22;  // DOS times count in 2 s steps
  local.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&local);
  const std::string archive = env.Root() + "times.zip";
  const std::string out = env.Root() + "out/";
  WriteFile(env.Root() + "list", ListFileText({"timed.cif"}));

  WriteArchive(archive, {{"timed.cif", "data_timed\n", 0, stamp}});
  auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ModificationTime(out + "timed.cif"), stamp);

  // All-zero DOS fields are no time: the file keeps the time of its writing.
  WriteArchive(archive, {{"timed.cif", "data_timed\n", 0, stamp}});
  test::PatchFirstMember(archive, test::DosDate, 0);
  test::PatchFirstMember(archive, test::DosTime, 0);
  const std::time_t before = std::time(nullptr);
  run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_GE(ModificationTime(out + "timed.cif"), before - 1);
}

TEST(PkunzipExtract, RefusesHostileNamesAndStillExtractsTheRest) {
  TTempEnvironment env;
  const std::string archive = env.Root() + "hostile.zip";
  WriteArchive(archive, {{"../evil.cif", "data_evil\n"},
                         {"a/../../evil.cif", "data_evil\n"},
                         {"..\\evil.cif", "data_evil\n"},
                         {env.Root() + "absolute.cif", "data_evil\n"},
                         {"C:evil.cif", "data_evil\n"},
                         {"tab\tname.cif", "data_evil\n"},
                         {"link.cif", env.Root() + "victim", S_IFLNK | 0777},
                         {"folder/", ""},
                         {"ok.cif", "data_ok\n"}});
  // The target folder lies two levels down, so that "../" would still land in the test's own
  // folder, where it can be seen.
  const std::string out = env.Root() + "cache/cifs_tmp/";
  fs::create_directories(out);
  const Names refused{
      "../evil.cif", "a/../../evil.cif", "..\\evil.cif", env.Root() + "absolute.cif",
      "C:evil.cif",  "tab\tname.cif",    "link.cif"};
  Names wanted = refused;
  wanted.insert(wanted.end(), {"ok.cif", "not-there.cif", "folder/", "a/../ok.cif"});
  WriteFile(env.Root() + "list", ListFileText(wanted));
  const auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(FilesBelow(env.Root()), (Names{"cache/cifs_tmp/ok.cif", "hostile.zip", "list"}));
  EXPECT_EQ(ReadFile(out + "ok.cif"), "data_ok\n");
  // One note for each name that was not extracted.
  EXPECT_EQ(test::Lines(run.Err).size(), wanted.size() - 1) << run.Err;
  EXPECT_NE(run.Err.find("link.cif: refused, symbolic link"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("tab\\x09name.cif: refused"), std::string::npos) << run.Err;
}

TEST(PkunzipExtract, AMemberWithBadDataFailsAloneAndLeavesNoFile) {
  TTempEnvironment env;
  // Long and repetitive, so that it deflates to a small part of its size.
  std::string bad;
  for (int i = 0; i < 5000; ++i) bad += "C" + std::to_string(i % 7) + " 1 0.25 0.5 0.75\n";
  const std::string archive = env.Root() + "bad.zip";
  const std::string out = env.Root() + "out/";
  struct Case {
    bool stored;
    test::THeaderField field;
    std::uint32_t value;
    std::string why;
  };
  const Case cases[] = {
      {false, test::UncompressedSize, 1000, "more data than the declared size"},
      {true, test::UncompressedSize, 1000, "more data than the declared size"},
      {false, test::UncompressedSize, 200000, "less data than the declared size"},
      {false, test::Crc, 0x12345678, "CRC error"},
      {true, test::Crc, 0x12345678, "CRC error"},
  };
  WriteFile(env.Root() + "list", ListFileText({"bad.cif", "good.cif"}));
  for (const Case& c : cases) {
    fs::remove_all(out);
    WriteArchive(archive, {{"bad.cif", bad, 0, 0, c.stored}, {"good.cif", "data_good\n"}});
    test::PatchFirstMember(archive, c.field, c.value);
    const auto run = ExtractWithTool(archive, env.Root() + "list", out);
    EXPECT_EQ(run.ExitCode, 1) << c.why;
    EXPECT_EQ(FilesBelow(out), Names{"good.cif"}) << c.why;  // no temporary file left either
    EXPECT_EQ(run.Err, "pkunzip: " + archive + ": bad.cif: not extracted, " + c.why + "\n");
  }

  // Deflated data garbled in the middle.
  fs::remove_all(out);
  WriteArchive(archive, {{"bad.cif", bad}, {"good.cif", "data_good\n"}});
  std::string bytes = ReadFile(archive);
  for (size_t at = 100; at < 140; ++at) bytes[at] = static_cast<char>(~bytes[at]);
  WriteFile(archive, bytes);
  const auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(FilesBelow(out), Names{"good.cif"});
}

TEST(PkunzipExtract, MembersOfTheLimitOrMoreAreRefused) {
  TTempEnvironment env;
  const std::string archive = env.Root() + "a.zip";
  const std::string out = env.Root() + "out/";
  WriteArchive(archive,
               {{"limit.cif", std::string(1000, 'x')}, {"below.cif", std::string(999, 'x')}});
  WriteFile(env.Root() + "list", ListFileText({"limit.cif", "below.cif"}));
  const auto run = test::RunProgram(
      "pkunzip", {"-e", "-d", "-o", "--limit=1000", archive, "@" + env.Root() + "list", out});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(FilesBelow(out), Names{"below.cif"});
  EXPECT_EQ(run.Err, "pkunzip: " + archive +
                         ": limit.cif: refused, 1000 bytes, not below the limit of 1000\n");
}

TEST(PkunzipExtract, NeverFollowsASymlinkInsideTheFolder) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string archive = data + "structures/zip/member-folders.zip";
  const std::string out = env.Root() + "out/";
  const std::string outside = env.Root() + "outside/";
  WriteFile(outside + "README", "precious\n");
  WriteFile(env.Root() + "list", ListFileText({"project/README", "project/run2/2000507.cif"}));

  // A folder on the way is a symlink: those members fail, nothing lands outside.
  fs::create_directories(out);
  fs::create_directory_symlink(outside, out + "project");
  auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(FilesBelow(outside), Names{"README"});
  EXPECT_EQ(ReadFile(outside + "README"), "precious\n");
  EXPECT_TRUE(fs::is_symlink(out + "project"));
  EXPECT_NE(run.Err.find("project/: not a folder"), std::string::npos) << run.Err;

  // The file itself is a symlink (or one that leads nowhere): it is replaced, not followed.
  fs::remove(out + "project");
  fs::create_directories(out + "project/run2");
  fs::create_symlink(outside + "README", out + "project/README");
  fs::create_symlink(outside + "none", out + "project/run2/2000507.cif");
  run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadFile(outside + "README"), "precious\n");
  EXPECT_FALSE(fs::exists(outside + "none"));
  EXPECT_FALSE(fs::is_symlink(out + "project/README"));
  EXPECT_EQ(ReadFile(out + "project/README"), MemberBytes(archive, "project/README"));
  EXPECT_FALSE(fs::is_symlink(out + "project/run2/2000507.cif"));
}

TEST(PkunzipExtract, AFolderEntryOrFileInTheWayFailsOnlyThatMember) {
  TTempEnvironment env;
  const std::string archive = env.Root() + "clash.zip";
  WriteArchive(archive, {{"a", "data_a\n"}, {"a/b.cif", "data_b\n"}, {"c.cif", "data_c\n"}});
  WriteFile(env.Root() + "list", ListFileText({"a", "a/b.cif", "c.cif"}));
  const std::string out = env.Root() + "out/";
  const auto run = ExtractWithTool(archive, env.Root() + "list", out);
  EXPECT_EQ(run.ExitCode, 4);  // the folder "a" cannot be made where the file "a" is
  EXPECT_EQ(FilesBelow(out), (Names{"a", "c.cif"}));
}

}  // namespace
}  // namespace karven
