// The result list's model: row numbers and file names on demand, records by row.
#include "app/result_model.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <numeric>
#include <random>
#include <string_view>

#include "geometry/niggli.h"
#include "platform/filetime.h"
#include "support/cells.h"

namespace karven {
namespace {

TEST(TResultModel, RowsShowNumberAndFileNameAndKeepTheirRecord) {
  TZipFile archive(nullptr);
  archive.FileName = "/data/Set.zip";
  TCifFile plain, member(&archive);
  plain.FileName = "/data/A.cif";
  member.FileName = "work/x1.cif";

  TResultModel model;
  model.AddHit(&plain);
  model.AddNamedRow("/data/b.ins");  // a hit without a cell record
  model.AddHits({&member, &plain});
  TSettingMatch setting;
  setting.Cell[0] = 12.5;
  model.AddSettingHits({{&member, setting}});

  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.columnCount(), TResultModel::ColumnCount);
  struct TCase {
    int row, column;
    const char* text;
  };
  for (const TCase& c :
       {TCase{0, 0, "1"}, TCase{0, 1, "/data/A.cif"}, TCase{1, 0, "2"}, TCase{1, 1, "/data/b.ins"},
        TCase{2, 1, "work/x1.cif{/data/Set.zip}"}, TCase{3, 0, "4"}, TCase{3, 1, "/data/A.cif"},
        TCase{3, 2, ""}, TCase{4, 1, "work/x1.cif{/data/Set.zip}"}, TCase{4, 2, "other"}})
    EXPECT_EQ(model.data(model.index(c.row, c.column)).toString(), c.text);
  EXPECT_EQ(model.Record(0), &plain);
  EXPECT_EQ(model.Record(1), nullptr);
  EXPECT_EQ(model.Record(2), &member);
  EXPECT_EQ(model.Record(-1), nullptr);
  EXPECT_EQ(model.Record(4), &member);
  EXPECT_EQ(model.Record(5), nullptr);
  // Only the row found in another setting keeps one.
  EXPECT_EQ(model.Setting(3), nullptr);
  ASSERT_NE(model.Setting(4), nullptr);
  EXPECT_EQ(model.Setting(4)->Cell[0], 12.5);
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.Record(0), nullptr);
  EXPECT_EQ(model.Setting(0), nullptr);
}

// The cell columns of a record, four decimals, its lattice letter, volume, date and a
// member's archive; a row without a record shows only its number and name.
TEST(TResultModel, CellColumnsShowTheRecordAndStayEmptyWithoutOne) {
  TZipFile archive(nullptr);
  archive.FileName = "/data/Set.zip";
  TCifFile mono, member(&archive);
  mono.FileName = "/data/mono.cif";
  mono.Cell = test::MakeCell(7.8783, 10.4689, 16.068, 90, 95.147, 90);
  mono.Cell.lattice = LatticeC;
  mono.FileAge = PackFileAge(0) + 1;  // some valid stamp
  member.FileName = "x.cif";
  member.Cell = test::MakeCell(10, 10, 10, 90, 90, 90);
  member.Cell.lattice = -LatticeF;  // the sign of LATT says nothing of the centring

  TResultModel model;
  model.AddHits({&mono, &member});
  model.AddNamedRow("/data/c.ins");
  auto text = [&](int row) {
    QStringList texts;
    for (int column = TResultModel::ColA; column < TResultModel::ColumnCount; ++column)
      texts.append(model.index(row, column).data().toString());
    return texts.join('|').toStdString();
  };
  EXPECT_EQ(text(0), "7.8783|10.4689|16.0680|90.0000|95.1470|90.0000|C|1319.90|" +
                         FileAgeText(mono.FileAge) + "|");
  EXPECT_EQ(text(1), "10.0000|10.0000|10.0000|90.0000|90.0000|90.0000|F|1000.00|" + FileAgeText(0) +
                         "|/data/Set.zip");
  EXPECT_EQ(text(2), "|||||||||");
  // The whole name on hovering, whatever the column's width elides.
  EXPECT_EQ(model.index(1, TResultModel::ColFileName).data(Qt::ToolTipRole).toString(),
            "x.cif{/data/Set.zip}");
}

// A click on a header sorts: numbers as numbers, empty cells last either way, ties in
// the search's order; "#" gives that order back. Rows keep their records and numbers.
TEST(TResultModel, SortingReordersTheRowsAndKeepsTheirNumbers) {
  std::vector<TCifFile> files(4);
  const double edges[] = {9.5, 10, 100, 10};
  const char* names[] = {"/b/x.cif", "/a/y.cif", "/c/z.cif", "/a/w.cif"};
  TCifHits hits;
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].FileName = names[i];
    files[i].Cell = test::MakeCell(edges[i], 10, 10, 90, 90, 90);
    hits.push_back(&files[i]);
  }
  TResultModel model;
  model.AddHits(hits);
  model.AddNamedRow("/0/connectivity.ins");  // no cell: last by every cell column
  auto numbers = [&] {
    std::string order;
    for (int row = 0; row < model.rowCount(); ++row)
      order += model.index(row, TResultModel::ColNumber).data().toString().toStdString();
    return order;
  };
  struct TCase {
    int column;
    Qt::SortOrder order;
    const char* numbers;
  };
  for (const TCase& c : {TCase{TResultModel::ColA, Qt::AscendingOrder, "12435"},
                         TCase{TResultModel::ColA, Qt::DescendingOrder, "32415"},
                         TCase{TResultModel::ColVolume, Qt::AscendingOrder, "12435"},
                         TCase{TResultModel::ColFileName, Qt::AscendingOrder, "54213"},
                         TCase{TResultModel::ColFileName, Qt::DescendingOrder, "31245"},
                         TCase{TResultModel::ColNumber, Qt::DescendingOrder, "54321"},
                         TCase{TResultModel::ColNumber, Qt::AscendingOrder, "12345"}}) {
    SCOPED_TRACE(c.column);
    model.sort(c.column, c.order);
    EXPECT_EQ(numbers(), c.numbers);
    for (int row = 0; row < model.rowCount(); ++row) {
      const int hit = model.index(row, 0).data().toInt() - 1;
      EXPECT_EQ(model.Record(row), hit < 4 ? &files[std::size_t(hit)] : nullptr);
    }
  }
  // Hits that come after a sort take their places in it.
  model.sort(TResultModel::ColA, Qt::DescendingOrder);
  TCifFile big;
  big.FileName = "/d/big.cif";
  big.Cell = test::MakeCell(50, 10, 10, 90, 90, 90);
  model.AddHit(&big);
  EXPECT_EQ(numbers(), "362415");
  EXPECT_EQ(model.Record(1), &big);
}

// Names sort byte by byte, as unsigned bytes and without regard to letter case or
// locale ("B" before "a", UTF-8 after ASCII), a name before the longer names it
// begins, equal names in the search's order either way and empty names last. Random
// names with long shared beginnings, cut at every length round the model's 8-byte
// steps, against a plain stable sort of the strings.
TEST(TResultModel, NamesSortByTheirBytesStablyWithEmptyOnesLast) {
  std::mt19937 random(16);
  const std::string pieces[] = {
      "/home/crystal/structures/", "2024/",      "B",    "a", "\xc3\x85", "\x7f",
      std::string(1, '\0'),        "project_1/", "x.cif"};
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    const int count = int(random() % 6);
    for (int k = 0; k < count; ++k) name += pieces[random() % std::size(pieces)];
    name.resize(std::min<std::size_t>(name.size(), random() % 48));
    names.push_back(name);
  }
  // Equal names and names that differ only in their last byte, across a step.
  for (const char* name : {"/a", "/b", "abcdefgh", "abcdefgh", "abcdefg", "abcdefghi", "abcdefgH"})
    names.push_back(name);
  std::vector<TCifFile> files(names.size());
  TCifHits hits;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files[i].FileName = names[i];
    hits.push_back(&files[i]);
  }
  TResultModel model;
  model.AddHits(hits);
  for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    SCOPED_TRACE(order);
    std::vector<int> expected(names.size());
    std::iota(expected.begin(), expected.end(), 0);
    const auto named = std::stable_partition(expected.begin(), expected.end(),
                                             [&](int i) { return !names[std::size_t(i)].empty(); });
    std::stable_sort(expected.begin(), named, [&](int l, int r) {
      const std::string_view left = names[std::size_t(l)], right = names[std::size_t(r)];
      return order == Qt::AscendingOrder ? left < right : right < left;
    });
    model.sort(TResultModel::ColFileName, order);
    std::vector<int> sorted;
    for (int row = 0; row < model.RowCount(); ++row) sorted.push_back(model.HitNumber(row));
    EXPECT_EQ(sorted, expected);
  }
  model.sort(TResultModel::ColFileName, Qt::AscendingOrder);
  auto rowOf = [&](const char* name) {
    for (int row = 0; row < model.RowCount(); ++row)
      if (model.FileName(row) == name) return row;
    return -1;
  };
  EXPECT_LT(rowOf("B"), rowOf("a"));
  EXPECT_LT(rowOf("abcdefg"), rowOf("abcdefgh"));
  EXPECT_LT(rowOf("abcdefgH"), rowOf("abcdefgh"));
  EXPECT_LT(rowOf("abcdefgh"), rowOf("abcdefghi"));
  EXPECT_LT(rowOf("x.cif"), rowOf("\xc3\x85"));
}

// With the query known, "Setting" says which test matched the cell.
TEST(TResultModel, SettingTellsHowTheCellMatched) {
  TCell query = test::MakeCell(8, 10, 12, 90, 90, 90);
  ASSERT_TRUE(ReduceCell(query));
  std::vector<TCifFile> files(3);
  files[0].Cell = test::MakeCell(8, 10, 12, 90, 90, 90);
  files[1].Cell = test::MakeCell(10, 12, 8, 90, 90, 90);
  files[2].Cell = test::MakeCell(12, 8, 10, 90, 90, 90);  // the other cyclic order
  TCifFile reduced;
  reduced.Cell = test::MakeCell(10, 8, 12, 90, 90, 90);  // a and b exchanged
  for (TCifFile* file : {&files[0], &files[1], &files[2], &reduced})
    ASSERT_TRUE(ReduceCell(file->Cell));
  TResultModel model;
  model.AddHits({&files[0], &files[1], &files[2], &reduced});
  model.AddSettingHits({{&files[0], {}}});
  EXPECT_EQ(model.index(0, TResultModel::ColSetting).data().toString(), "");  // no query yet
  model.SetQuery(query, 0.01);
  QStringList kinds;
  for (int row = 0; row < model.rowCount(); ++row)
    kinds.append(model.index(row, TResultModel::ColSetting).data().toString());
  EXPECT_EQ(kinds.join('|').toStdString(), "direct|cyclic|cyclic|reduced|other");
}

}  // namespace
}  // namespace karven
