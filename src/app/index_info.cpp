// TdlgIndexInfo: layout of the Tools dialog and its four buttons.
#include "app/index_info.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdint>

#include "app/choices.h"
#include "app/guard.h"
#include "app/path_text.h"
#include "indexing/cleanup.h"
#include "indexing/update.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "workspace/index_commands.h"
#include "workspace/workspace.h"

namespace karven {

namespace {
// Widths of the fields, in pixels: the count and the date fit "dd.mm.yyyy hh:nn:ss"
// with room to spare, the limit a few digits, the folder a usual path.
constexpr int InfoFieldWidth = 150;
constexpr int LimitFieldWidth = 50;
constexpr int FolderFieldMinWidth = 240;

// The update's source (0 All Drives, 1 From Folder, 2 Using the List), its folder and
// its size limit as typed, from one opening to the next.
constexpr const char* UpdateChoicesKey = "ToolsUpdate";

constexpr const char* MsgCleanQuestion = "Are you sure to clean up the index?";
constexpr const char* MsgClearQuestion = "Are you sure to clear the index?";

QLineEdit* ReadOnlyField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setFixedWidth(InfoFieldWidth);
  return field;
}

QLabel* LabelFor(const char* caption, QWidget* field) {
  auto* label = new QLabel(caption);
  label->setBuddy(field);
  return label;
}
}  // namespace

TdlgIndexInfo::TdlgIndexInfo(QWidget* owner, TWorkspace& workspace, TCellIndexSession& session)
    : QDialog(owner), FWorkspace(workspace), FSession(session) {
  setObjectName("dlgIndexInfo");
  setWindowTitle("Index Info");
  setModal(true);

  eCount = ReadOnlyField("eCount");
  eDate = ReadOnlyField("eDate");
  auto* info = new QGridLayout;
  info->addWidget(LabelFor("Files Count:", eCount), 0, 0);
  info->addWidget(eCount, 0, 1);
  info->addWidget(LabelFor("Last Time Updated", eDate), 1, 0);
  info->addWidget(eDate, 1, 1);
  info->setColumnStretch(2, 1);

  bbClear = new QPushButton("Clear");
  bbClear->setObjectName("bbClear");
  bbClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "&Close");
  bbClose->setObjectName("bbClose");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bbClear);
  buttons->addWidget(bbClose);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(info);
  layout->addWidget(CreateCleanupGroup());
  layout->addWidget(CreateUpdateGroup());
  layout->addLayout(buttons);

  // Enter closes the dialog: Clean and Clear remove records and Update rewrites the
  // index, so none of them may be what Enter presses, focused or not.
  for (QPushButton* button : {bbClean, bbUpdate, bbClear}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  bbClose->setDefault(true);

  connect(sbBrowse, &QToolButton::clicked, this, &TdlgIndexInfo::sbBrowseClick);
  connect(bbClean, &QPushButton::clicked, this, &TdlgIndexInfo::bbCleanClick);
  connect(bbUpdate, &QPushButton::clicked, this, &TdlgIndexInfo::bbUpdateClick);
  connect(bbClear, &QPushButton::clicked, this, &TdlgIndexInfo::bbClearClick);
  connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);

  RestoreUpdateChoices();
  ShowCount();
  ShowDate();
}

TdlgIndexInfo::~TdlgIndexInfo() {
  const int source = rbFromFolder->isChecked() ? 1 : rbList->isChecked() ? 2 : 0;
  RememberValue(UpdateChoicesKey,
                QStringList{QString::number(source), eDir->text(), eLimit->text()});
}

void TdlgIndexInfo::RestoreUpdateChoices() {
  const QStringList choices = RememberedValue(UpdateChoicesKey).toStringList();
  if (choices.size() != 3) return;
  QRadioButton* const sources[] = {rbAllDrives, rbFromFolder, rbList};
  if (const int source = choices[0].toInt(); source >= 0 && source < 3)
    sources[source]->setChecked(true);
  eDir->setText(choices[1]);
  eLimit->setText(choices[2]);
}

QGroupBox* TdlgIndexInfo::CreateCleanupGroup() {
  gbCleanup = new QGroupBox("Index Cleanup");
  gbCleanup->setObjectName("gbCleanup");
  cbCell = new QCheckBox("Records with the same cell");
  cbCell->setObjectName("cbCell");
  cbCell->setChecked(true);
  cbDead = new QCheckBox("Dead links");
  cbDead->setObjectName("cbDead");
  bbClean = new QPushButton("Clean");
  bbClean->setObjectName("bbClean");

  auto* grid = new QGridLayout(gbCleanup);
  grid->addWidget(cbCell, 0, 0);
  grid->addWidget(cbDead, 1, 0);
  grid->addWidget(bbClean, 1, 2);
  grid->setColumnStretch(1, 1);
  return gbCleanup;
}

QGroupBox* TdlgIndexInfo::CreateUpdateGroup() {
  gbUpdate = new QGroupBox("Update/Create Index");
  gbUpdate->setObjectName("gbUpdate");
  // The three buttons share the group box, so exactly one is selected at a time.
  rbAllDrives = new QRadioButton("All Drives");
  rbAllDrives->setObjectName("rbAllDrives");
  rbAllDrives->setChecked(true);
  rbFromFolder = new QRadioButton("From Folder");
  rbFromFolder->setObjectName("rbFromFolder");
  rbList = new QRadioButton("Using the List");
  rbList->setObjectName("rbList");

  eDir = new QLineEdit;
  eDir->setObjectName("eDir");
  eDir->setMinimumWidth(FolderFieldMinWidth);
  sbBrowse = new QToolButton;
  sbBrowse->setObjectName("sbBrowse");
  sbBrowse->setText("...");
  auto* folder = new QHBoxLayout;
  folder->setSpacing(2);
  folder->addWidget(eDir, 1);
  folder->addWidget(sbBrowse);

  eLimit = new QLineEdit("50");
  eLimit->setObjectName("eLimit");
  eLimit->setFixedWidth(LimitFieldWidth);
  auto* limit = new QHBoxLayout;
  limit->addWidget(LabelFor("Files should not exceed:", eLimit));
  limit->addWidget(eLimit);
  auto* megabytes = new QLabel("Mb");
  megabytes->setObjectName("lMb");
  limit->addWidget(megabytes);
  limit->addStretch(1);

  bbUpdate = new QPushButton("Update");
  bbUpdate->setObjectName("bbUpdate");

  auto* grid = new QGridLayout(gbUpdate);
  grid->addWidget(rbAllDrives, 0, 0);
  grid->addWidget(rbFromFolder, 1, 0);
  grid->addLayout(folder, 1, 1, 1, 2);
  grid->addWidget(rbList, 2, 0);
  grid->addLayout(limit, 3, 0, 1, 2);
  grid->addWidget(bbUpdate, 3, 2);
  grid->setColumnStretch(1, 1);
  return gbUpdate;
}

void TdlgIndexInfo::ShowCount() {
  eCount->setText(QString::number(FWorkspace.CellIndex.RecordCount()));
}

void TdlgIndexInfo::ShowDate() { ShowDate(FWorkspace.CellIndex.LastUpdate); }

void TdlgIndexInfo::ShowDate(double date) {
  eDate->setText(QString::fromStdString(LastUpdateText(date)));
}

// Handlers. Each runs in the guard, so that no exception reaches the event loop.
// The progress windows of the operations disable this dialog, not the main window
// behind it, which the modal dialog keeps out of reach anyway.

void TdlgIndexInfo::sbBrowseClick() {
  Guarded([this] {
    // Qt's own chooser rather than the desktop's: it behaves the same on every
    // desktop and under the tests' offscreen platform.
    QFileDialog chooser(this);
    chooser.setObjectName("dlgBrowse");
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // The field holds the path's bytes as PathText shows them; Qt's chooser reads
    // file names as UTF-8 only, so it starts there only when Qt can name the folder.
    const std::string start = ExistingPathBytes(eDir->text());
    const QString startText = PathText(start);
    if (!start.empty() && DirectoryExists(start) &&
        QFile::encodeName(startText).toStdString() == start)
      chooser.setDirectory(startText);
    if (chooser.exec() != QDialog::Accepted) return;
    const QStringList chosen = chooser.selectedFiles();
    if (!chosen.isEmpty()) eDir->setText(PathText(ExistingPathBytes(chosen.first())));
  });
}

void TdlgIndexInfo::bbCleanClick() {
  Guarded([this] {
    if (!AskQuestion(MsgCleanQuestion)) return;
    const TWindowHandle owner = static_cast<QWidget*>(this);
    if (cbCell->isChecked()) RemoveSameCells(FWorkspace.CellIndex, owner);
    if (cbDead->isChecked()) RemoveDeadLinks(FWorkspace.CellIndex, owner);
    FSession.Save();
    // A cleanup leaves LastUpdate alone, so the date stays as it is.
    ShowCount();
  });
}

void TdlgIndexInfo::bbUpdateClick() {
  Guarded([this] {
    // Read for every press: the user may change it between two updates.
    const std::int64_t limit = SizeLimitFromMegabytes(StrToIntPrefix(eLimit->text().toStdString()));
    const TUpdateSource source = rbAllDrives->isChecked()    ? TUpdateSource::AllDrives
                                 : rbFromFolder->isChecked() ? TUpdateSource::FromFolder
                                                             : TUpdateSource::UsingList;
    // A cancelled run keeps what it did, and that is saved like a finished one.
    // The date shown is the one on disk: the new one only once it has been saved.
    TCifIndex& index = FWorkspace.CellIndex;
    const double savedDate = index.LastUpdate;
    RunUpdate(FWorkspace, source, ExistingPathBytes(eDir->text()), limit,
              static_cast<QWidget*>(this));
    ShowCount();
    ShowDate(savedDate);
    if (FSession.Save()) ShowDate(index.LastUpdate);
  });
}

void TdlgIndexInfo::bbClearClick() {
  Guarded([this] {
    if (AskQuestion(MsgClearQuestion)) {
      // Clear keeps LastUpdate, so the date still shows the last update.
      FWorkspace.CellIndex.Clear();
      FSession.Save();
    }
    ShowCount();
    ShowDate();
  });
}

}  // namespace karven
