// TResultModel: result rows with their texts made on demand.
#include "app/result_model.h"

namespace karven {

void TResultModel::AddRow(std::string fileName, const void* record) {
  const int row = RowCount();
  beginInsertRows({}, row, row);
  FRows.push_back({std::move(fileName), record});
  endInsertRows();
}

void TResultModel::Clear() {
  beginResetModel();
  FRows.clear();
  FRows.shrink_to_fit();  // a million rows are worth giving back
  endResetModel();
}

const void* TResultModel::Record(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return FRows[static_cast<std::size_t>(row)].Record;
}

int TResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= RowCount()) return {};
  switch (index.column()) {
    case ColNumber:
      return QString::number(index.row() + 1);
    case ColFileName:
      return QString::fromStdString(FRows[static_cast<std::size_t>(index.row())].FileName);
    default:
      return {};
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColNumber:
      return QStringLiteral("#");
    case ColFileName:
      return QStringLiteral("File Name");
    default:
      return {};
  }
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;  // read-only captions
}

}  // namespace karven
