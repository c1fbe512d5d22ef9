// The index cleanup: repeated cells, dead links and the exclusive index, checked
// against the pairwise comparisons done literally, Cancel included.
#include "indexing/cleanup.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "support/cells.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {
namespace {

using test::AddArchive;
using test::AddRecord;
using test::ArchiveNames;
using test::FileNames;
using test::MakeCell;
using test::TRecordingFrontEnd;

// The survivors of comparing each record with every later one and removing the later
// ones with the same six parameters, stopping at survivor `cancelAt` (-1: never).
std::vector<std::string> SameCellsLiterally(const TCifIndex& index, int cancelAt) {
  std::vector<const TCifFile*> list;
  for (const auto& file : index.Files) list.push_back(file.get());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i % 10 == 0 && static_cast<int>(i) == cancelAt) break;
    const TCell& x = list[i]->Cell;
    for (std::size_t j = i + 1; j < list.size();) {
      const TCell& y = list[j]->Cell;
      if (x.a == y.a && x.b == y.b && x.c == y.c && x.alpha == y.alpha && x.beta == y.beta &&
          x.gamma == y.gamma)
        list.erase(list.begin() + static_cast<long>(j));
      else
        ++j;
    }
  }
  std::vector<std::string> names;
  for (const TCifFile* file : list) names.push_back(file->FileName);
  return names;
}

// The same for the exclusive index over plain files, cancelled at position `cancelAt`.
std::vector<std::string> ExclusiveLiterally(const TCifIndex& index, int cancelAt) {
  std::vector<const TCifFile*> list;
  for (const auto& file : index.Files) list.push_back(file.get());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == nullptr) continue;
    if (i % 10 == 0 && static_cast<int>(i) == cancelAt) break;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (list[j] == nullptr || list[j]->FileName != list[i]->FileName) continue;
      if (list[i]->FileAge <= list[j]->FileAge) {
        list[i] = nullptr;
        break;
      }
      list[j] = nullptr;
    }
  }
  std::vector<std::string> names;
  for (const TCifFile* file : list)
    if (file != nullptr) names.push_back(file->FileName);
  return names;
}

// The bar position at which the recorded run was cancelled, or -1 when it was not.
int CancelledAt(const TRecordingFrontEnd& frontEnd) {
  const auto& calls = frontEnd.ProgressCalls;
  for (std::size_t k = 1; k < calls.size(); ++k)
    if (calls[k] == "cancel" && calls[k - 1].rfind("position ", 0) == 0)
      return std::stoi(calls[k - 1].substr(9));
  return -1;
}

TCifIndex CopyOf(const TCifIndex& index) {
  TCifIndex copy;
  for (const auto& file : index.Files)
    AddRecord(copy, nullptr, file->FileName, file->Cell).FileAge = file->FileAge;
  return copy;
}

// Runs `clean` on copies of `index` cancelled at each checkpoint in turn, and compares
// the survivors with those of `literally` cancelled at the same position.
template <typename TClean, typename TLiterally>
void CompareAtEveryCancel(const TCifIndex& index, TClean clean, TLiterally literally) {
  {
    TRecordingFrontEnd frontEnd;
    TCifIndex copy = CopyOf(index);
    clean(copy);
    ASSERT_EQ(FileNames(copy), literally(index, -1)) << "not cancelled";
  }
  for (int call = 1;; ++call) {
    TRecordingFrontEnd frontEnd;
    frontEnd.CancelAtCheckpoint = call;
    TCifIndex copy = CopyOf(index);
    clean(copy);
    const int position = CancelledAt(frontEnd);
    if (position < 0) break;
    ASSERT_EQ(FileNames(copy), literally(index, position)) << "cancelled at " << position;
  }
}

TEST(RemoveSameCells, KeepsTheFirstOfEachCellInOrder) {
  TRecordingFrontEnd frontEnd;
  TCifIndex index;
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  AddRecord(index, nullptr, "/a", MakeCell(10, 11, 12, 90, 91, 92));
  AddRecord(index, nullptr, "/b", MakeCell(10, 11, 12, 90, 91, 92, LatticeC));  // lattice ignored
  AddRecord(index, nullptr, "/c", MakeCell(10, 11, 12, 90, 91, 92.000001));     // last digit
  AddRecord(index, nullptr, "/d", MakeCell(NaN, 11, 12, 90, 91, 92));           // equals none
  AddRecord(index, nullptr, "/e", MakeCell(NaN, 11, 12, 90, 91, 92));
  AddRecord(index, nullptr, "/f", MakeCell(-0.0, 1, 1, 90, 90, 90));
  AddRecord(index, nullptr, "/g", MakeCell(0.0, 1, 1, 90, 90, 90));  // -0 equals +0
  TZipFile& zip = AddArchive(index, "/z.zip");
  AddRecord(zip.Members, &zip, "m1", MakeCell(10, 11, 12, 90, 91, 92));
  AddRecord(zip.Members, &zip, "m2", MakeCell(10, 11, 12, 90, 91, 92));

  RemoveSameCells(index, nullptr);

  EXPECT_EQ(FileNames(index), (std::vector<std::string>{"/a", "/c", "/d", "/e", "/f"}));
  EXPECT_EQ(zip.Members.Files.size(), 2u) << "archive members are never compared";
  EXPECT_EQ(frontEnd.ProgressCalls.front(), "create");
  EXPECT_EQ(frontEnd.ProgressCalls[1], std::string("caption ") + CaptionCleaning);
  EXPECT_EQ(frontEnd.ProgressCalls.back(), "free");
}

TEST(RemoveSameCells, EmptyIndexShowsAndClosesTheWindow) {
  TRecordingFrontEnd frontEnd;
  TCifIndex index;
  RemoveSameCells(index, nullptr);
  EXPECT_TRUE(index.Files.empty());
  EXPECT_EQ(frontEnd.ProgressCalls,
            (std::vector<std::string>{"create", std::string("caption ") + CaptionCleaning, "show",
                                      "max 0", "free"}));
}

// Random indexes with many repeated cells, cancelled at every checkpoint in turn.
TEST(RemoveSameCells, MatchesThePairwiseComparisonsAlsoWhenCancelled) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    TCifIndex index;
    const int count = 30 + static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k)
      AddRecord(index, nullptr, "/f" + std::to_string(k),
                MakeCell(static_cast<double>(random() % 40), 2, 3, 90, 90, 90));
    SCOPED_TRACE("round " + std::to_string(round));
    CompareAtEveryCancel(
        index, [](TCifIndex& copy) { RemoveSameCells(copy, nullptr); }, SameCellsLiterally);
  }
}

TEST(MakeExclusive, KeepsTheGreatestStampAndOfEqualOnesTheLast) {
  struct TCase {
    std::vector<int> ages;
    std::size_t survivor;  // position of the record that stays
  };
  const TCase cases[] = {{{5, 7, 7}, 2}, {{7, 5}, 0}, {{3, 9, 1, 9, 2}, 3}, {{4}, 0}};
  for (const TCase& c : cases) {
    TRecordingFrontEnd frontEnd;
    TCifIndex index;
    for (int age : c.ages)
      AddRecord(index, nullptr, "/same", MakeCell(1, 1, 1, 90, 90, 90)).FileAge = age;
    const TCifFile* expected = index.Files[c.survivor].get();
    MakeExclusive(index);
    ASSERT_EQ(index.Files.size(), 1u);
    EXPECT_EQ(index.Files[0].get(), expected) << "survivor " << c.survivor;
  }
}

TEST(MakeExclusive, ArchivesByPathAndTheirMembersWhole) {
  TRecordingFrontEnd frontEnd;
  TCifIndex index;
  AddRecord(index, nullptr, "/x", MakeCell(1, 1, 1, 90, 90, 90)).FileAge = 1;
  AddRecord(index, nullptr, "/X", MakeCell(1, 1, 1, 90, 90, 90)).FileAge = 1;  // another case
  TZipFile& older = AddArchive(index, "/a.zip");
  older.FileAge = 1;
  AddRecord(older.Members, &older, "m", MakeCell(1, 1, 1, 90, 90, 90));
  TZipFile& newer = AddArchive(index, "/a.zip");
  newer.FileAge = 2;
  AddArchive(index, "/b.zip");

  MakeExclusive(index);

  EXPECT_EQ(FileNames(index), (std::vector<std::string>{"/x", "/X"}));
  ASSERT_EQ(ArchiveNames(index), (std::vector<std::string>{"/a.zip", "/b.zip"}));
  EXPECT_EQ(index.Zips[0].get(), &newer);
  EXPECT_EQ(std::count(frontEnd.ProgressCalls.begin(), frontEnd.ProgressCalls.end(), "register"), 0)
      << "no window is disabled";
}

TEST(MakeExclusive, MatchesThePairwiseComparisonsAlsoWhenCancelled) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    TCifIndex index;
    const int count = 30 + static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k)
      AddRecord(index, nullptr, "/f" + std::to_string(random() % 8), MakeCell(1, 1, 1, 90, 90, 90))
          .FileAge = static_cast<std::int32_t>(random() % 4);
    SCOPED_TRACE("round " + std::to_string(round));
    CompareAtEveryCancel(
        index, [](TCifIndex& copy) { MakeExclusive(copy); }, ExclusiveLiterally);
  }
}

TEST(RemoveDeadLinks, RemovesRecordsOfVanishedFilesAndArchives) {
  test::TTempEnvironment env;
  TRecordingFrontEnd frontEnd;
  const std::string kept = env.Root() + "kept.cif", gone = env.Root() + "gone.cif";
  const std::string zip = env.Root() + "kept.zip";
  test::WriteFile(kept, "x");
  test::WriteFile(zip, "x");
  TCifIndex index;
  AddRecord(index, nullptr, gone, MakeCell(1, 1, 1, 90, 90, 90));
  AddRecord(index, nullptr, kept, MakeCell(1, 1, 1, 90, 90, 90));
  AddRecord(index, nullptr, env.Root(), MakeCell(1, 1, 1, 90, 90, 90));  // a folder is no file
  TZipFile& archive = AddArchive(index, zip);
  AddRecord(archive.Members, &archive, "member/not/on/disk.cif", MakeCell(1, 1, 1, 90, 90, 90));
  AddArchive(index, env.Root() + "gone.zip");

  RemoveDeadLinks(index, nullptr);

  EXPECT_EQ(FileNames(index), std::vector<std::string>{kept});
  EXPECT_EQ(ArchiveNames(index), std::vector<std::string>{zip});
  EXPECT_EQ(index.Zips[0]->Members.Files.size(), 1u) << "an archive keeps its members whole";
  const std::vector<std::string> captions = {std::string("caption ") + CaptionDeadLinksCifs,
                                             std::string("caption ") + CaptionDeadLinksZips};
  std::vector<std::string> shown;
  for (const std::string& call : frontEnd.ProgressCalls)
    if (call.rfind("caption ", 0) == 0) shown.push_back(call);
  EXPECT_EQ(shown, captions);
}

TEST(RemoveDeadLinks, CancelKeepsTheRemovalsSoFarAndSkipsTheArchives) {
  TRecordingFrontEnd frontEnd;
  TCifIndex index;
  for (int k = 0; k < 25; ++k)
    AddRecord(index, nullptr, "/no/such/file" + std::to_string(k), MakeCell(1, 1, 1, 90, 90, 90));
  AddArchive(index, "/no/such/archive.zip");
  // Every record goes, so the list closes up and position 0 is looked at each time:
  // the third look cancels with two records removed.
  frontEnd.CancelAtCheckpoint = 3;
  RemoveDeadLinks(index, nullptr);
  EXPECT_EQ(index.Files.size(), 23u);
  EXPECT_EQ(index.Zips.size(), 1u);
}

}  // namespace
}  // namespace karven
