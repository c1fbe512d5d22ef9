// TResultModel: the rows of the main window's result list.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "storage/ciffile.h"

namespace karven {

// A row shows a record of the cell index (not owned), or, for a hit that has none,
// only its file name.
struct TResultRow {
  const TCifFile* Record = nullptr;
  std::string FileName;  // used only when Record is none
};

// Two columns, "#" (the row number from 1) and "File Name". The list may hold a
// million rows, so the texts are made when the view asks for them.
class TResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { ColNumber, ColFileName, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  void AddHit(const TCifFile* record);
  // All hits in one insertion, so that a million rows cost one view update.
  void AddHits(const TCifHits& hits);
  void AddNamedRow(std::string fileName);
  // Rows of both kinds in one insertion.
  void AddRows(std::vector<TResultRow> rows);
  void Clear();
  int RowCount() const { return static_cast<int>(FRows.size()); }
  // The record of a row; none for a row without one or out of range.
  const TCifFile* Record(int row) const;
  // The "File Name" text of a row.
  std::string FileName(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<TResultRow> FRows;
};

}  // namespace karven
