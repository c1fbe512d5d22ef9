// The index update over hostile archives, end to end: the shell, the real tool and
// the readers together never write outside the temporary folder, and index what an
// archive holds that may be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "indexing/update.h"
#include "indexing/zips.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "storage/ciffile.h"
#include "support/recording_frontend.h"
#include "support/structure_texts.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::CifText;
using test::TEntry;

// The update's log without the summary line it ends with.
std::vector<std::string> LogAboveSummary(const test::TRecordingFrontEnd& frontEnd) {
  std::vector<std::string> lines = frontEnd.Memo;
  if (lines.empty() || lines.back().rfind(MsgUpdateSummary, 0) != 0) {
    ADD_FAILURE() << "the log does not end with the update's summary";
    return lines;
  }
  lines.pop_back();
  return lines;
}

std::vector<std::string> MemberNames(const TZipFile& zip) {
  std::vector<std::string> names;
  for (const auto& member : zip.Members.Files) names.push_back(member->FileName);
  std::sort(names.begin(), names.end());
  return names;
}

// The files below `root` that lie in neither `temp` nor `tree`.
std::vector<std::string> FilesOutside(const std::string& root, const std::string& temp,
                                      const std::string& tree) {
  std::vector<std::string> outside;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    const std::string path = entry.path().string();
    if (path.rfind(temp, 0) != 0 && path.rfind(tree, 0) != 0) outside.push_back(path);
  }
  return outside;
}

// A home, a tree to walk and a temporary folder of the archives' copies, each under
// its resolved path.
class HostileArchiveUpdate : public ::testing::Test {
 protected:
  HostileArchiveUpdate() {
    fs::create_directories(tree);
    fs::create_directories(temp);
  }

  test::TTempEnvironment env;
  test::TRecordingFrontEnd frontEnd;
  const std::string root = PathKey(env.Root()) + "/";
  const std::string tree = root + "tree/", temp = root + "tmp/";
};

TEST_F(HostileArchiveUpdate, IndexesWhatMayBeReadAndWritesNothingOutside) {
  test::WriteArchive(tree + "hostile.zip", {{"../escaped.cif", CifText(10)},
                                            {"/tmp/absolute.cif", CifText(11)},
                                            {"sub/../../up.cif", CifText(12)},
                                            {"link.cif", "/etc/passwd", S_IFLNK | 0777},
                                            {"UPPER/X.CIF", CifText(13)},
                                            {"fine/a.cif", CifText(14)}});
  std::vector<TEntry> many;
  for (int k = 0; k < 2000; ++k)
    many.push_back({"m/" + std::to_string(k) + ".cif", CifText(10 + k % 50)});
  test::WriteArchive(tree + "many.zip", many);

  TZipShell shell;
  shell.ToolFolder = ProgramFolder();
  shell.SetWorkingFolder(temp);
  TCifIndex index(&shell);
  ASSERT_TRUE(UpdateIndex(index, false, tree, nullptr, SizeLimitFromMegabytes(50)));

  EXPECT_TRUE(frontEnd.Messages.empty());
  ASSERT_EQ(index.Zips.size(), 2u);
  const TZipFile& hostile =
      index.Zips[0]->FileName == tree + "hostile.zip" ? *index.Zips[0] : *index.Zips[1];
  const TZipFile& large = &hostile == index.Zips[0].get() ? *index.Zips[1] : *index.Zips[0];
  EXPECT_EQ(MemberNames(hostile), (std::vector<std::string>{"UPPER/X.CIF", "fine/a.cif"}));
  EXPECT_EQ(large.Members.Files.size(), 2000u);
  // Nothing but the temporary folder and the tree itself holds a file.
  const std::vector<std::string> outside = FilesOutside(root, temp, tree);
  EXPECT_TRUE(outside.empty()) << outside.front();
  EXPECT_FALSE(fs::exists("/tmp/absolute.cif"));
  EXPECT_FALSE(fs::is_symlink(temp + "link.cif"));
}

TEST_F(HostileArchiveUpdate, TarArchivesAreReadByTheSameRulesAndOnlyWhenAsked) {
  using test::TTarEntry;
  test::WriteTarArchive(tree + "hostile.tar",
                        {{"../escaped.cif", CifText(10)},
                         {"/tmp/absolute-tar.cif", CifText(11)},
                         {"link.cif", "", TTarEntry::Symlink, "/etc/passwd"},
                         {"hard.cif", "", TTarEntry::Hardlink, "fine/a.cif"},
                         {"fine/a.cif", CifText(14)},
                         {"huge.cif", CifText(15)}},
                        test::TTarCompression::None);
  test::PatchTarSize(tree + "hostile.tar", "huge.cif", (std::uint64_t{1} << 30) + 1);
  test::WriteTarArchive(tree + "set.tar.xz", {{"b.cif", CifText(16)}, {"c.ins", "TITL c\n"}},
                        test::TTarCompression::Xz);

  TZipShell shell;
  shell.ToolFolder = ProgramFolder();
  shell.SetWorkingFolder(temp);
  TCifIndex index(&shell);
  ASSERT_TRUE(UpdateIndex(index, false, tree, nullptr, SizeLimitFromMegabytes(50)));
  EXPECT_TRUE(index.Zips.empty()) << "tar archives are left alone unless asked for";

  TReadOptions options;
  options.ReadTar = true;
  ASSERT_TRUE(UpdateIndex(index, false, tree, nullptr, SizeLimitFromMegabytes(50), options));
  EXPECT_TRUE(frontEnd.Messages.empty());
  ASSERT_EQ(index.Zips.size(), 2u);
  const bool hostileFirst = index.Zips[0]->FileName == tree + "hostile.tar";
  const TZipFile& hostile = *index.Zips[hostileFirst ? 0 : 1];
  const TZipFile& set = *index.Zips[hostileFirst ? 1 : 0];
  EXPECT_EQ(MemberNames(hostile), std::vector<std::string>{"fine/a.cif"});
  EXPECT_EQ(MemberNames(set), std::vector<std::string>{"b.cif"}) << "c.ins has no cell";
  EXPECT_EQ(HitFileName(*set.Members.Files[0]), "b.cif{" + tree + "set.tar.xz}");
  const std::vector<std::string> outside = FilesOutside(root, temp, tree);
  EXPECT_TRUE(outside.empty()) << outside.front();
  EXPECT_FALSE(fs::exists("/tmp/absolute-tar.cif"));
  EXPECT_FALSE(fs::exists(temp + "link.cif"));
  EXPECT_FALSE(fs::exists(temp + "hard.cif"));
}

// An update over `tree` with the real tool into `temp`, members bound by `limit` bytes.
struct TArchiveUpdate {
  explicit TArchiveUpdate(const std::string& temp) {
    shell.ToolFolder = ProgramFolder();
    shell.SetWorkingFolder(temp);
  }
  bool Run(const std::string& tree, std::int64_t limit = SizeLimitFromMegabytes(50)) {
    return UpdateIndex(index, false, tree, nullptr, limit);
  }
  TZipShell shell;
  TCifIndex index{&shell};
};

// The bytes the index would be saved as, with the time of the last update left out.
std::string SavedBytes(TCifIndex& index, const std::string& path) {
  index.LastUpdate = {};
  index.Save(path);
  return test::ReadFile(path);
}

TEST_F(HostileArchiveUpdate, AMemberThatCannotBeExtractedIsNamedAndTheOthersAreIndexed) {
  using test::TSpoiled;
  const std::string bad = test::PaddedCif(9, 3000);
  struct Case {
    const char* what;
    TSpoiled how;
    std::vector<std::string> options;
    std::uint16_t method;
  };
  const Case cases[] = {
      {"encrypted", TSpoiled::Encrypted, {"-P", "secret"}, test::MethodDeflated},
      {"CRC error", TSpoiled::CrcError, {"-0"}, test::MethodStored},
      {"stored size lies", TSpoiled::SizeLies, {"-0"}, test::MethodStored},
      {"LZMA", TSpoiled::Lzma, {"-0"}, test::MethodStored},
  };
  for (const Case& c : cases) {
    fs::remove_all(tree);
    fs::create_directories(tree);
    const std::string archive = tree + "set.zip";
    // Beside the spoiled member, one of each method the tool reads.
    test::WriteArchiveWithZipTool(
        archive, {{"bad.cif", bad, c.options, c.method},
                  {"deflated.cif", test::PaddedCif(10, 3000), {}, test::MethodDeflated},
                  {"stored.cif", CifText(11), {"-0"}, test::MethodStored},
                  {"bzip2.cif", test::PaddedCif(12, 3000), {"-Z", "bzip2"}, test::MethodBzip2}});
    test::SpoilFirstMember(archive, c.how, static_cast<std::uint32_t>(bad.size()));
    // A copy of that name left by another archive must not be read in its place.
    test::WriteFile(temp + "bad.cif", CifText(99));

    TArchiveUpdate update(temp);
    ASSERT_TRUE(update.Run(tree)) << c.what;
    EXPECT_TRUE(frontEnd.Messages.empty()) << c.what;
    ASSERT_EQ(update.index.Zips.size(), 1u) << c.what;
    EXPECT_EQ(MemberNames(*update.index.Zips[0]),
              (std::vector<std::string>{"bzip2.cif", "deflated.cif", "stored.cif"}))
        << c.what;
    EXPECT_EQ(
        LogAboveSummary(frontEnd),
        std::vector<std::string>{"Cannot extract the archive member: bad.cif{" + archive + "}"})
        << c.what;
    EXPECT_EQ(test::FilesBelow(temp), std::vector<std::string>{"list.txt"}) << c.what;
  }
}

TEST_F(HostileArchiveUpdate, MembersAreBoundByTheLimitOnPlainFiles) {
  const std::string archive = tree + "big.zip";
  // 1.5 MB that deflate to a few kB, beside a small member.
  test::WriteArchive(archive, {{"big.cif", test::PaddedCif(10, 1572864)}, {"a.cif", CifText(11)}});
  TArchiveUpdate update(temp);
  ASSERT_TRUE(update.Run(tree, SizeLimitFromMegabytes(1)));
  ASSERT_EQ(update.index.Zips.size(), 1u);
  EXPECT_EQ(MemberNames(*update.index.Zips[0]), std::vector<std::string>{"a.cif"});
  EXPECT_EQ(
      LogAboveSummary(frontEnd),
      std::vector<std::string>{"Cannot extract the archive member: big.cif{" + archive + "}"});
  EXPECT_EQ(test::FilesBelow(temp), std::vector<std::string>{"list.txt"});

  TArchiveUpdate larger(temp);
  ASSERT_TRUE(larger.Run(tree, SizeLimitFromMegabytes(2)));
  EXPECT_EQ(MemberNames(*larger.index.Zips[0]), (std::vector<std::string>{"a.cif", "big.cif"}));
  EXPECT_TRUE(LogAboveSummary(frontEnd).empty());
  EXPECT_EQ(test::FilesBelow(temp), std::vector<std::string>{"list.txt"});
}

TEST_F(HostileArchiveUpdate, AFullTemporaryFolderLeavesTheArchiveForTheNextUpdate) {
  const std::string known = tree + "known.zip", added = tree + "added.zip";
  test::WriteArchive(known, {{"a.cif", test::PaddedCif(10, 8000)}, {"b.cif", CifText(11)}});
  TArchiveUpdate update(temp);
  ASSERT_TRUE(update.Run(tree));
  const std::string before = SavedBytes(update.index, root + "before.dat");
  const std::int32_t age = update.index.Zips[0]->FileAge;

  // The archive changes and another comes, while the folder takes no more than 4 kB a
  // file: the list files fit, the copies of the members do not.
  test::WriteArchive(known, {{"a.cif", test::PaddedCif(20, 8000)}});
  ASSERT_TRUE(test::SetFileTime(known, 100));
  test::WriteArchive(added, {{"c.cif", test::PaddedCif(12, 8000)}});
  {
    const test::TFileSizeLimit full(4096);
    ASSERT_TRUE(update.Run(tree));
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
  std::vector<std::string> memo = LogAboveSummary(frontEnd);
  std::erase_if(memo, [](const std::string& line) { return line.find("date is") != line.npos; });
  std::sort(memo.begin(), memo.end());
  EXPECT_EQ(memo, (std::vector<std::string>{"Cannot process ZIP: " + added,
                                            "Cannot process ZIP: " + known,
                                            "The file has been updated: " + known}));
  EXPECT_EQ(SavedBytes(update.index, root + "after.dat"), before)
      << "the known archive keeps its age and members, the new one is not recorded";
  EXPECT_EQ(update.index.Zips[0]->FileAge, age);

  ASSERT_TRUE(update.Run(tree));
  ASSERT_EQ(update.index.Zips.size(), 2u);
  EXPECT_NE(update.index.Zips[0]->FileAge, age);
  EXPECT_EQ(update.index.RecordCount(), 2);
  EXPECT_EQ(test::FilesBelow(temp), std::vector<std::string>{"list.txt"});
}

}  // namespace
}  // namespace karven
