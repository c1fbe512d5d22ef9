// TResultModel: result rows with their texts made on demand.
#include "app/result_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <numbers>
#include <numeric>
#include <string_view>

#include "app/hit_actions.h"
#include "platform/filetime.h"

namespace karven {

namespace {
const TCell* CellOf(const TResultRow& entry) {
  return entry.Record ? &entry.Record->Cell : nullptr;
}

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Empty cells last, whichever way the rows go; ties keep the search's order.
template <typename TKey, typename THas>
void SortPermutation(std::vector<int>& order, const std::vector<TKey>& keys, THas has,
                     bool descending) {
  const auto end = std::stable_partition(order.begin(), order.end(),
                                         [&](int i) { return has(keys[std::size_t(i)]); });
  if (descending)
    std::stable_sort(order.begin(), end,
                     [&](int l, int r) { return keys[std::size_t(r)] < keys[std::size_t(l)]; });
  else
    std::stable_sort(order.begin(), end,
                     [&](int l, int r) { return keys[std::size_t(l)] < keys[std::size_t(r)]; });
}

// A name's bytes from a depth on, as the sort of names compares them: eight bytes read
// as one big-endian number (zeros past the end) and how many of them the name holds.
// Names compare as their bytes do, unsigned, a name before the longer ones it begins.
struct TNameChunk {
  std::uint64_t Bytes;
  int Row;
  std::uint8_t Count;
};

void LoadChunk(TNameChunk& chunk, std::string_view name, std::size_t depth) {
  const std::size_t count = name.size() > depth ? std::min<std::size_t>(8, name.size() - depth) : 0;
  unsigned char bytes[8] = {};
  if (count > 0) std::memcpy(bytes, name.data() + depth, count);
  std::uint64_t value = 0;
  for (unsigned char byte : bytes) value = value << 8 | byte;
  chunk.Bytes = value;
  chunk.Count = static_cast<std::uint8_t>(count);
}

bool ChunkBefore(const TNameChunk& l, const TNameChunk& r) {
  return l.Bytes != r.Bytes ? l.Bytes < r.Bytes : l.Count < r.Count;
}

// Sorts names that agree in their first `depth` bytes by the rest, stably: eight bytes
// at a time, each time only the runs that still agree going on to the next eight. A
// million names with long common folders compare as numbers held in the chunks, not
// as strings reached through a pointer each time.
void SortByBytes(TNameChunk* first, TNameChunk* last, const std::vector<std::string_view>& names,
                 std::size_t depth, bool descending) {
  while (last - first > 1) {
    for (TNameChunk* chunk = first; chunk != last; ++chunk)
      LoadChunk(*chunk, names[std::size_t(chunk->Row)], depth);
    const bool alike = std::all_of(first + 1, last, [first](const TNameChunk& chunk) {
      return chunk.Bytes == first->Bytes && chunk.Count == first->Count;
    });
    if (!alike) {
      if (descending)
        std::stable_sort(first, last, [](const TNameChunk& l, const TNameChunk& r) {
          return ChunkBefore(r, l);
        });
      else
        std::stable_sort(first, last, ChunkBefore);
    }
    // Runs of equal chunks: those that end within them are equal names and stay in
    // order; the others go on from the next eight bytes.
    TNameChunk* run = first;
    while (run != last) {
      TNameChunk* end = run + 1;
      while (end != last && end->Bytes == run->Bytes && end->Count == run->Count) ++end;
      if (end - run > 1 && run->Count == 8) {
        if (run == first && end == last) break;  // one run: the loop goes deeper
        SortByBytes(run, end, names, depth + 8, descending);
      }
      run = end;
    }
    if (run == last) return;
    depth += 8;
  }
}
}  // namespace

double CellVolume(const TCell& cell) {
  const double toRad = std::numbers::pi / 180;
  const double ca = std::cos(cell.alpha * toRad), cb = std::cos(cell.beta * toRad),
               cg = std::cos(cell.gamma * toRad);
  const double root = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(root > 0) || !(cell.a > 0) || !(cell.b > 0) || !(cell.c > 0)) return 0;
  return cell.a * cell.b * cell.c * std::sqrt(root);
}

void TResultModel::AddHit(const TCifFile* record) {
  const int row = RowCount();
  beginInsertRows({}, row, row);
  FRows.push_back({record, {}});
  endInsertRows();
  Appended(std::size_t(row));
}

void TResultModel::AddHits(const TCifHits& hits) {
  if (hits.empty()) return;
  const int first = RowCount();
  beginInsertRows({}, first, first + static_cast<int>(hits.size()) - 1);
  FRows.reserve(FRows.size() + hits.size());
  for (const TCifFile* hit : hits) FRows.push_back({hit, {}});
  endInsertRows();
  Appended(std::size_t(first));
}

void TResultModel::AddSettingHits(const TSettingHits& hits) {
  if (hits.empty()) return;
  const int first = RowCount();
  beginInsertRows({}, first, first + static_cast<int>(hits.size()) - 1);
  for (const TSettingHit& hit : hits) {
    FRows.push_back({hit.Record, {}, static_cast<int>(FSettings.size())});
    FSettings.push_back(hit.Match);
  }
  endInsertRows();
  Appended(std::size_t(first));
}

void TResultModel::AddNamedRow(std::string fileName) {
  const int row = RowCount();
  beginInsertRows({}, row, row);
  FRows.push_back({nullptr, std::move(fileName)});
  endInsertRows();
  Appended(std::size_t(row));
}

void TResultModel::AddRows(std::vector<TResultRow> rows) {
  if (rows.empty()) return;
  const int first = RowCount();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  if (FRows.empty())
    FRows = std::move(rows);
  else
    FRows.insert(FRows.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
  endInsertRows();
  Appended(std::size_t(first));
}

void TResultModel::Appended(std::size_t first) {
  if (!FOrder.empty())
    for (std::size_t i = first; i < FRows.size(); ++i) FOrder.push_back(static_cast<int>(i));
  FOrderCurrent = false;
  if (Sorted()) sort(FSortColumn, FSortOrder);
}

void TResultModel::Clear() {
  beginResetModel();
  FRows.clear();
  FRows.shrink_to_fit();  // a million rows are worth giving back
  FOrder.clear();
  FOrder.shrink_to_fit();
  FSettings.clear();
  FQuery.reset();
  FOrderCurrent = false;
  endResetModel();
}

void TResultModel::SetQuery(const TCell& query, double deviation) {
  FQuery = query;
  FDeviation = deviation;
  FOrderCurrent = false;  // the "Setting" texts may change
  if (RowCount() > 0)
    emit dataChanged(index(0, ColSetting), index(RowCount() - 1, ColSetting), {Qt::DisplayRole});
}

const TResultRow* TResultModel::Entry(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  const std::size_t at = FOrder.empty() ? std::size_t(row) : std::size_t(FOrder[std::size_t(row)]);
  return &FRows[at];
}

int TResultModel::HitNumber(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  return FOrder.empty() ? row : FOrder[std::size_t(row)];
}

const TCifFile* TResultModel::Record(int row) const {
  const TResultRow* entry = Entry(row);
  return entry ? entry->Record : nullptr;
}

const TSettingMatch* TResultModel::Setting(int row) const {
  const TResultRow* entry = Entry(row);
  if (!entry || entry->Setting < 0) return nullptr;
  return &FSettings[static_cast<std::size_t>(entry->Setting)];
}

std::string TResultModel::FileName(int row) const {
  const TResultRow* entry = Entry(row);
  if (!entry) return {};
  return entry->Record ? HitFileName(*entry->Record) : entry->FileName;
}

int TResultModel::MatchKind(const TResultRow& entry) const {
  if (entry.Setting >= 0) return 3;
  if (!entry.Record || !FQuery) return -1;
  switch (CellMatchKind(entry.Record->Cell, *FQuery, FDeviation)) {
    case TCellMatchKind::Direct:
      return 0;
    case TCellMatchKind::Cyclic:
      return 1;
    case TCellMatchKind::Reduced:
      return 2;
    case TCellMatchKind::None:
      break;
  }
  return -1;
}

int TResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QString TResultModel::Text(const TResultRow& entry, int column) const {
  static const char* const Kinds[] = {"direct", "cyclic", "reduced", "other"};
  const TCell* cell = CellOf(entry);
  switch (column) {
    case ColFileName:
      return QString::fromStdString(entry.Record ? HitFileName(*entry.Record) : entry.FileName);
    case ColSetting: {
      const int kind = MatchKind(entry);
      return kind < 0 ? QString() : QString::fromLatin1(Kinds[kind]);
    }
    case ColA:
      return cell ? Fixed(cell->a, 4) : QString();
    case ColB:
      return cell ? Fixed(cell->b, 4) : QString();
    case ColC:
      return cell ? Fixed(cell->c, 4) : QString();
    case ColAlpha:
      return cell ? Fixed(cell->alpha, 4) : QString();
    case ColBeta:
      return cell ? Fixed(cell->beta, 4) : QString();
    case ColGamma:
      return cell ? Fixed(cell->gamma, 4) : QString();
    case ColLattice: {
      const int code = cell ? std::abs(cell->lattice) : 0;
      return code >= 1 && code <= 7 ? QString(QChar(LatticeLetters[code - 1])) : QString();
    }
    case ColVolume: {
      const double volume = cell ? CellVolume(*cell) : 0;
      return volume > 0 ? Fixed(volume, 2) : QString();
    }
    case ColDate:
      return entry.Record ? QString::fromStdString(FileAgeText(entry.Record->FileAge)) : QString();
    case ColArchive:
      return entry.Record && entry.Record->Zip ? QString::fromStdString(entry.Record->Zip->FileName)
                                               : QString();
    default:
      return {};
  }
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= RowCount()) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column == ColNumber) return QString::number(HitNumber(index.row()) + 1);
      return Text(*Entry(index.row()), column);
    case Qt::ToolTipRole:
      // The name may be elided in its column: the whole of it on hovering.
      if (column == ColFileName) return Text(*Entry(index.row()), column);
      return {};
    case Qt::TextAlignmentRole:
      if (column == ColNumber || (column >= ColA && column <= ColGamma) || column == ColVolume)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const Captions[ColumnCount] = {
      "#",      "File Name", "Setting", "a",      "b",    "c",      "\u03b1",
      "\u03b2", "\u03b3",    "Lattice", "Volume", "Date", "Archive"};
  if (section < 0 || section >= ColumnCount) return {};
  return QString::fromUtf8(Captions[section]);
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;  // read-only captions
}

QStringList TResultModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* TResultModel::mimeData(const QModelIndexList& indexes) const {
  // An index per column of a row: each row's file once, in the list's order.
  std::vector<int> rows;
  for (const QModelIndex& index : indexes)
    if (index.isValid()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<const TCifFile*> records;
  for (int row : rows)
    if (const TCifFile* record = Record(row)) records.push_back(record);
  return HitFilesMimeData(records);
}

void TResultModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= ColumnCount) return;
  // The view asks twice for one sortByColumn: the second would give the same order.
  if (FOrderCurrent && column == FSortColumn && order == FSortOrder) return;
  FSortColumn = column;
  FSortOrder = order;
  const bool descending = order == Qt::DescendingOrder;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The few persistent indexes (selection, current row) follow their rows.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> hitsBefore;
  hitsBefore.reserve(std::size_t(before.size()));
  for (const QModelIndex& index : before) hitsBefore.push_back(HitNumber(index.row()));

  const std::size_t count = FRows.size();
  std::vector<int> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0);
  if (column == ColNumber) {
    if (descending) std::reverse(sorted.begin(), sorted.end());
  } else if (column == ColFileName || column == ColArchive || column == ColDate) {
    if (column == ColDate) {
      std::vector<std::int64_t> keys(count);
      for (std::size_t i = 0; i < count; ++i)
        keys[i] = FRows[i].Record ? std::int64_t(std::uint32_t(FRows[i].Record->FileAge)) : -1;
      SortPermutation(
          sorted, keys, [](std::int64_t key) { return key >= 0; }, descending);
    } else {
      // Views of the names the records hold; only a member's "name{archive}" is made,
      // kept where a growing store does not move it.
      std::deque<std::string> made;
      std::vector<std::string_view> names(count);
      std::vector<TNameChunk> chunks;
      chunks.reserve(count);
      std::vector<int> unnamed;  // rows with an empty key, last in the search's order
      for (std::size_t i = 0; i < count; ++i) {
        const TResultRow& entry = FRows[i];
        std::string_view key;
        if (column == ColFileName) {
          if (!entry.Record)
            key = entry.FileName;
          else if (!entry.Record->Zip)
            key = entry.Record->FileName;
          else
            key = made.emplace_back(HitFileName(*entry.Record));
        } else if (entry.Record && entry.Record->Zip) {
          key = entry.Record->Zip->FileName;
        }
        names[i] = key;
        if (key.empty())
          unnamed.push_back(static_cast<int>(i));
        else
          chunks.push_back({0, static_cast<int>(i), 0});
      }
      SortByBytes(chunks.data(), chunks.data() + chunks.size(), names, 0, descending);
      std::size_t at = 0;
      for (const TNameChunk& chunk : chunks) sorted[at++] = chunk.Row;
      for (int row : unnamed) sorted[at++] = row;
    }
  } else {
    std::vector<double> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
      const TResultRow& entry = FRows[i];
      const TCell* cell = CellOf(entry);
      double key = std::nan("");
      switch (column) {
        case ColSetting:
          if (const int kind = MatchKind(entry); kind >= 0) key = kind;
          break;
        case ColA:
          if (cell) key = cell->a;
          break;
        case ColB:
          if (cell) key = cell->b;
          break;
        case ColC:
          if (cell) key = cell->c;
          break;
        case ColAlpha:
          if (cell) key = cell->alpha;
          break;
        case ColBeta:
          if (cell) key = cell->beta;
          break;
        case ColGamma:
          if (cell) key = cell->gamma;
          break;
        case ColLattice:
          if (cell && std::abs(cell->lattice) >= 1 && std::abs(cell->lattice) <= 7)
            key = std::abs(cell->lattice);
          break;
        case ColVolume:
          if (cell && CellVolume(*cell) > 0) key = CellVolume(*cell);
          break;
        default:
          break;
      }
      keys[i] = key;
    }
    SortPermutation(
        sorted, keys, [](double key) { return !std::isnan(key); }, descending);
  }
  if (column == ColNumber && !descending)
    FOrder.clear();
  else
    FOrder = std::move(sorted);

  QModelIndexList after;
  after.reserve(before.size());
  for (std::size_t i = 0; i < hitsBefore.size(); ++i) {
    const QModelIndex& old = before[qsizetype(i)];
    int row = hitsBefore[i];
    if (!FOrder.empty())
      row = int(std::find(FOrder.begin(), FOrder.end(), hitsBefore[i]) - FOrder.begin());
    after.append(hitsBefore[i] < 0 ? QModelIndex() : index(row, old.column()));
  }
  changePersistentIndexList(before, after);
  FOrderCurrent = true;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace karven
