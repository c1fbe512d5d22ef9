// TResultModel: the rows of the main window's result list.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace karven {

struct TResultRow {
  std::string FileName;
  // The cell index record the row shows (not owned); nullptr for a row without one.
  const void* Record = nullptr;
};

// Two columns, "#" (the row number from 1) and "File Name". The list may hold a
// million rows, so the texts are made when the view asks for them.
class TResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { ColNumber, ColFileName, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  void AddRow(std::string fileName, const void* record);
  void Clear();
  int RowCount() const { return static_cast<int>(FRows.size()); }
  const void* Record(int row) const;
  const TResultRow& Row(int row) const { return FRows.at(static_cast<std::size_t>(row)); }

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
