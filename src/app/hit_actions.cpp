// The result list's hits as files: extracted copies, path texts and drag data.
#include "app/hit_actions.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QList>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <algorithm>

#include "app/guard.h"
#include "app/main_window.h"
#include "app/path_text.h"
#include "indexing/records.h"
#include "platform/files.h"
#include "platform/frontend.h"

namespace karven {

std::string HitFileOnDisk(const TCifFile& record) {
  std::string path = record.Zip ? MemberFile(*record.Zip, record.FileName) : record.FileName;
  return !path.empty() && FileExists(path) ? path : std::string();
}

QString HitPathsText(const std::vector<const TCifFile*>& records) {
  QStringList lines;
  for (const TCifFile* record : records) {
    lines.append(PathText(HitFileName(*record)));
    if (!record->Zip) continue;
    if (const std::string copy = HitFileOnDisk(*record); !copy.empty())
      lines.append(PathText(copy));
  }
  return lines.join(QChar('\n'));
}

QMimeData* HitFilesMimeData(const std::vector<const TCifFile*>& records) {
  QList<QUrl> urls;
  for (const TCifFile* record : records)
    if (const std::string file = HitFileOnDisk(*record); !file.empty())
      // Made from the bytes, so that a name that is not UTF-8 reaches the target as it is.
      urls.append(
          QUrl::fromEncoded("file://" + QByteArray::fromStdString(file).toPercentEncoding("/")));
  if (urls.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

void TdlgMain::CopyHitPathsWithCopies() {
  Guarded([this] {
    QModelIndexList rows = lvList->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& l, const QModelIndex& r) { return l.row() < r.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows) {
      // A structure hit without a cell record has only its name to give.
      const TCifFile* record = FResults->Record(index.row());
      lines.append(record ? HitPathsText({record})
                          : QString::fromStdString(FResults->FileName(index.row())));
    }
    if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join(QChar('\n')));
  });
}

void TdlgMain::ExtractHitMember() {
  Guarded([this] {
    const QModelIndexList rows = lvList->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const TCifFile* record = FResults->Record(rows.front().row());
    if (!record || !record->Zip) return;
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, as Save As uses; it asks before replacing a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    dialog.selectFile(PathText(ExtractFileName(record->FileName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string target = ExistingPathBytes(dialog.selectedFiles().front());
    const std::string copy = HitFileOnDisk(*record);
    if (copy.empty()) {
      ShowError(MsgCannotFindFile);
      return;
    }
    SaveFileAtomic(target, LoadFileBytes(copy));
  });
}

}  // namespace karven
