// pkunzip's listing, as KARVEN runs it: `pkunzip ARCHIVE -@LISTFILE`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/shared_data.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ListWithTool;
using test::ReadFile;
using test::TEntry;
using test::TTempEnvironment;
using test::WriteArchive;

TEST(PkunzipList, RealArchivesListEveryFileMemberAsStored) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string list = env.Root() + "list";

  auto run = ListWithTool(data + "structures/zip/Archiv2.zip", list);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  std::vector<std::string> names = Lines(ReadFile(list));
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (int number = 2004800; number <= 2004999; ++number)
    expected.push_back((number < 2004900 ? "48/" : "49/") + std::to_string(number) + ".cif");
  EXPECT_EQ(names, expected);  // the folder entries 48/ and 49/ are not listed

  run = ListWithTool(data + "structures/zip/member-folders.zip", list);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadFile(list),
            "project/run1/final/1100772.cif\nproject/run1/final/thpp.ins\n"
            "project/run1/refine/sucrose_p1.res\nproject/run2/2000507.cif\nproject/README\n");
}

TEST(PkunzipList, AFileThatIsNoReadableArchiveListsWithoutMembers) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string zips = data + "structures/zip/";
  const std::string whole = ReadFile(zips + "Archiv2.zip");
  test::WriteFile(env.Root() + "text.zip", "data_not_a_zip\n_cell_length_a 5.0\n");
  test::WriteFile(env.Root() + "first-half.zip", whole.substr(0, whole.size() / 2));
  test::WriteFile(env.Root() + "cut-end.zip", whole.substr(0, whole.size() - 10));
  const std::string list = env.Root() + "list";
  // A byte missing in the middle shifts every offset after it: libzip finds the central
  // directory no longer ending where the end record says.
  for (const std::string& archive :
       {zips + "Archiv_damaged.zip", zips + "empty.zip", env.Root() + "text.zip",
        env.Root() + "first-half.zip", env.Root() + "cut-end.zip"}) {
    test::WriteFile(list, "stale/name.cif\n");
    const auto run = ListWithTool(archive, list);
    EXPECT_EQ(run.ExitCode, 0) << archive;
    EXPECT_EQ(ReadFile(list), "") << archive;
    EXPECT_EQ(Lines(run.Err).size(), 1u) << archive;
    EXPECT_NE(run.Err.find(archive + ": not a readable ZIP archive"), std::string::npos) << run.Err;
  }
}

TEST(PkunzipList, LeavesOutMembersThatMustNeverBeExtracted) {
  TTempEnvironment env;
  struct Case {
    std::string name;
    std::string refusal;  // "" when the member is listed
    std::uint32_t mode = 0;
  };
  const Case cases[] = {
      {"ok.cif", ""},
      {"Strukturen/Kupfer Oxid/Cu₂O ä.cif", ""},
      {"X.CIF", ""},
      {"dir\\sub\\stored-with-backslashes.cif", ""},  // listed as stored
      {"a..b.cif", ""},
      {"x/..y/z..", ""},
      {"...", ""},
      {"../evil.cif", "'..' segment"},
      {"a/../../evil.cif", "'..' segment"},
      {"a/..", "'..' segment"},
      {"..\\evil.cif", "'..' segment"},
      {"a\\..\\..\\evil.cif", "'..' segment"},
      {"a/..\\evil.cif", "'..' segment"},
      {"/etc/evil.cif", "absolute name"},
      {"\\evil.cif", "absolute name"},
      {"C:evil.cif", "drive"},
      {"c:/evil.cif", "drive"},
      {"Z:\\evil.cif", "drive"},
      {"line\nbreak.cif", "control character"},
      {"carriage\rreturn.cif", "control character"},
      {"tab\tname.cif", "control character"},
      {"escape\x1b.cif", "control character"},
      {"latin1 \xe4\x0a.cif", "control character"},  // not UTF-8, so libzip reads CP437
      {"link.cif", "symbolic link", S_IFLNK | 0777},
      {"Strukturen/", ""},  // a folder entry: not listed, no note
  };
  std::vector<TEntry> entries;
  for (const Case& c : cases) entries.push_back({c.name, "target/of/" + c.name, c.mode});
  // A regular file with its mode recorded is listed like any other.
  entries.push_back({"mode.cif", "data_mode", S_IFREG | 0644});
  const std::string archive = env.Root() + "hostile.zip";
  WriteArchive(archive, entries);

  const auto run = ListWithTool(archive, env.Root() + "list");
  EXPECT_EQ(run.ExitCode, 0);
  std::vector<std::string> listed;
  std::vector<std::string> refusals;
  for (const Case& c : cases) {
    if (c.name.back() == '/') continue;
    if (c.refusal.empty())
      listed.push_back(c.name);
    else
      refusals.push_back(c.refusal);
  }
  listed.push_back("mode.cif");
  EXPECT_EQ(Lines(ReadFile(env.Root() + "list")), listed);
  const std::vector<std::string> notes = Lines(run.Err);
  ASSERT_EQ(notes.size(), refusals.size()) << run.Err;
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NE(notes[i].find(archive + ": "), std::string::npos) << notes[i];
    EXPECT_NE(notes[i].find("left out, "), std::string::npos) << notes[i];
    EXPECT_NE(notes[i].find(refusals[i]), std::string::npos) << notes[i];
  }
  // The escaped name keeps the note on one line and says which member it was.
  EXPECT_NE(run.Err.find("line\\nbreak.cif: left out"), std::string::npos);
}

TEST(PkunzipList, ANulInAStoredNameNeverCutsItShort) {
  TTempEnvironment env;
  const std::string archive = env.Root() + "nul.zip";
  WriteArchive(archive, {{"evil.sh_.cif", "#!/bin/sh\n"}, {"ok.cif", "data_ok\n"}});
  test::ReplaceBytes(archive, "evil.sh_.cif", std::string("evil.sh\0.cif", 12));
  const auto run = ListWithTool(archive, env.Root() + "list");
  EXPECT_EQ(run.ExitCode, 0);
  const std::string list = ReadFile(env.Root() + "list");
  // libzip reads a NUL inside a stored name as a space, so the name keeps its extension and
  // no NUL reaches the list file; a name cut at the NUL would pass for "evil.sh".
  EXPECT_EQ(list.find('\0'), std::string::npos);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"evil.sh .cif", "ok.cif"}));
}

TEST(PkunzipList, MembersDeclaredLargerThan1GiBAreLeftOut) {
  TTempEnvironment env;
  const std::string archive = env.Root() + "big.zip";
  const std::string list = env.Root() + "list";
  struct Case {
    std::uint32_t declared;  // bytes
    bool listed;
  };
  const Case cases[] = {{1u << 30, true}, {(1u << 30) + 1, false}, {0xfffffffeu, false}};
  for (const Case& c : cases) {
    WriteArchive(archive, {{"big.cif", "data_big\n"}, {"small.cif", "data_small\n"}});
    test::PatchFirstMember(archive, test::UncompressedSize, c.declared);
    const auto run = ListWithTool(archive, list);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadFile(list), c.listed ? "big.cif\nsmall.cif\n" : "small.cif\n") << c.declared;
    EXPECT_EQ(run.Err.find("big.cif: left out, larger than 1 GiB") != std::string::npos, !c.listed)
        << run.Err;
  }
}

TEST(PkunzipList, TwoThousandMembers) {
  TTempEnvironment env;
  std::vector<TEntry> entries;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string name =
        "Messung " + std::to_string(i / 100) + "/Kristall №" + std::to_string(i) + ".cif";
    entries.push_back({name, "data_" + std::to_string(i) + "\n"});
    expected += name + "\n";
  }
  const std::string archive = env.Root() + "many.zip";
  WriteArchive(archive, entries);
  const auto run = ListWithTool(archive, env.Root() + "list");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadFile(env.Root() + "list"), expected);
}

TEST(PkunzipList, Zip64ArchiveOfInfoZip) {
  TTempEnvironment env;
  const std::string name = "Strukturen/Kupfer Oxid/Cu₂O ä.cif";
  test::WriteFile(env.Root() + "files/" + name, "data_cu2o\n_cell_length_a 4.27\n");
  const std::string archive = env.Root() + "zip64.zip";
  // -fz forces zip64 headers and records; -r also stores the two folder entries.
  ASSERT_EQ(test::RunIn(env.Root() + "files", "zip", {"-q", "-r", "-fz", archive, "Strukturen"}),
            0);
  ASSERT_NE(ReadFile(archive).find("PK\6\6"), std::string::npos);  // the zip64 end record
  const std::string list = env.Root() + "list";
  auto run = ListWithTool(archive, list);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadFile(list), name + "\n");
  test::WriteFile(list, test::ListFileText({name}));
  run = test::ExtractWithTool(archive, list, env.Root() + "out");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadFile(env.Root() + "out/" + name), ReadFile(env.Root() + "files/" + name));
}

}  // namespace
}  // namespace karven
