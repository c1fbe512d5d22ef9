// TResultModel: the rows of the main window's result list.
#pragma once

#include <QAbstractTableModel>
#include <optional>
#include <string>
#include <vector>

#include "geometry/cell.h"
#include "storage/ciffile.h"

namespace karven {

// A row shows a record of the cell index (not owned), or, for a hit that has none,
// only its file name.
struct TResultRow {
  const TCifFile* Record = nullptr;
  std::string FileName;  // used only when Record is none
  int Setting = -1;      // a hit found in another setting: its entry in the model's settings
};

// The columns: "#" (the hit's number from 1, in the order the search gave), "File Name",
// "Setting" (how the cell matched: direct, cyclic, reduced, or "other" for a hit found
// only in another setting of its lattice), the record's cell, lattice letter and volume,
// the file's date and a member's archive. A row without a record shows only its number
// and name. The list may hold a million rows, so the texts are made when the view asks
// for them, and sorting reorders a permutation of the rows, not the rows.
class TResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn {
    ColNumber,
    ColFileName,
    ColSetting,
    ColA,
    ColB,
    ColC,
    ColAlpha,
    ColBeta,
    ColGamma,
    ColLattice,
    ColVolume,
    ColDate,
    ColArchive,
    ColumnCount
  };

  using QAbstractTableModel::QAbstractTableModel;

  void AddHit(const TCifFile* record);
  // All hits in one insertion, so that a million rows cost one view update.
  void AddHits(const TCifHits& hits);
  // The hits found only in another setting, each row marked and keeping its setting.
  void AddSettingHits(const TSettingHits& hits);
  void AddNamedRow(std::string fileName);
  // Rows of both kinds in one insertion.
  void AddRows(std::vector<TResultRow> rows);
  // Empties the list and forgets the query; the sort column stays for the next hits.
  void Clear();
  // The cell query and deviation of the hits, so that "Setting" can tell which test
  // matched; without one the column is empty except for the hits in another setting.
  void SetQuery(const TCell& query, double deviation);
  int RowCount() const { return static_cast<int>(FRows.size()); }
  // The record of a row (as the view shows it, sorted); none for a row without one or
  // out of range.
  const TCifFile* Record(int row) const;
  // The setting of a row found only in another setting; none for any other row.
  const TSettingMatch* Setting(int row) const;
  // The "File Name" text of a row.
  std::string FileName(int row) const;
  // The hit's place in the order the search gave, from 0; -1 out of range.
  int HitNumber(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A drag carries the rows' files as local file URLs, a member as its copy extracted
  // from its archive; rows without a record, or whose file is gone, carry none.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  // Numbers as numbers, names byte by byte; rows with an empty cell go last either way.
  // "#" ascending gives back the search's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  const TResultRow* Entry(int row) const;
  QString Text(const TResultRow& entry, int column) const;
  // Which test matched, -1 when unknown: 0 direct, 1 cyclic, 2 reduced, 3 other setting.
  int MatchKind(const TResultRow& entry) const;
  // After rows were appended: the new rows take their place in the current order.
  void Appended(std::size_t first);
  bool Sorted() const { return FSortColumn != ColNumber || FSortOrder != Qt::AscendingOrder; }

  std::vector<TResultRow> FRows;
  std::vector<TSettingMatch> FSettings;  // few: only the hits found in another setting
  std::vector<int> FOrder;               // row -> index into FRows; empty: the hits' order
  int FSortColumn = ColNumber;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  // The order is that of the sort column and order over the rows as they are now.
  bool FOrderCurrent = false;
  std::optional<TCell> FQuery;
  double FDeviation = 0;
};

// The volume of a cell (Å³) from its six values; 0 for values that describe no cell.
double CellVolume(const TCell& cell);

}  // namespace karven
