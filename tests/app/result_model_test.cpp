// The result list's model: row numbers and file names on demand, records by row.
#include "app/result_model.h"

#include <gtest/gtest.h>

namespace karven {
namespace {

TEST(TResultModel, RowsShowNumberAndFileNameAndKeepTheirRecord) {
  TResultModel model;
  const int first = 1, second = 2;
  model.AddRow("/data/a.cif", &first);
  model.AddRow("/data/b.zip/m/b.ins", nullptr);  // a hit without a record
  model.AddRow("/data/c.cif", &second);

  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 2);
  struct TCell {
    int row, column;
    const char* text;
  };
  for (const TCell& c : {TCell{0, 0, "1"}, TCell{0, 1, "/data/a.cif"}, TCell{1, 0, "2"},
                         TCell{1, 1, "/data/b.zip/m/b.ins"}, TCell{2, 0, "3"}})
    EXPECT_EQ(model.data(model.index(c.row, c.column)).toString(), c.text);
  EXPECT_EQ(model.Record(0), &first);
  EXPECT_EQ(model.Record(1), nullptr);
  EXPECT_EQ(model.Record(2), &second);
  EXPECT_EQ(model.Record(-1), nullptr);
  EXPECT_EQ(model.Record(3), nullptr);
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.Record(0), nullptr);
}

}  // namespace
}  // namespace karven
