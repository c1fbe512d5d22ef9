// TdlgPref: the two lists of the Preferences dialog, their Add and Remove buttons.
#include "app/pref.h"

#include <QByteArray>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/choices.h"
#include "app/guard.h"
#include "app/icon.h"
#include "app/list_view.h"
#include "app/path_text.h"
#include "platform/frontend.h"
#include "workspace/workspace.h"

namespace karven {

namespace {
// Size of the dialog when it opens, in pixels; it may be resized.
constexpr int DialogWidth = 480, DialogHeight = 360;
constexpr int ButtonWidth = 75;  // pixels, the width of every button

// The item role under which a row keeps its path's bytes.
constexpr int PathBytesRole = Qt::UserRole;

// A one-column list in report style, its column captioned `column`.
QTableWidget* CreateList(const char* name, const char* column) {
  auto* list = new QTableWidget(0, 1);
  list->setObjectName(name);
  list->setHorizontalHeaderLabels({column});
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setWordWrap(false);
  // A path too long for the column loses its middle folders, not its last name.
  list->setTextElideMode(Qt::ElideMiddle);
  list->setTabKeyNavigation(false);
  list->verticalHeader()->hide();
  list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
  list->horizontalHeader()->setHighlightSections(false);
  list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  KeepSelectionVisible(list);
  return list;
}

QPushButton* CreateButton(const char* caption, const char* name, bool enabled = true) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  button->setFixedWidth(ButtonWidth);
  button->setEnabled(enabled);
  return button;
}

// A list with its Add... and Remove buttons stacked at its right.
void AddListRow(QGridLayout* grid, int row, QTableWidget* list, QPushButton* add,
                QPushButton* remove) {
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  grid->addWidget(list, row, 0);
  grid->addLayout(buttons, row, 1);
  grid->setRowStretch(row, 1);
}

QCheckBox* CreateCheckBox(const char* caption, const char* name) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  return box;
}

// The keys of the reading options in the desktop settings store.
constexpr const char* ThoroughCifKey = "ReadRejectedCifs";
constexpr const char* IndexResKey = "IndexResFiles";
constexpr const char* ReadTarKey = "ReadTarArchives";

// The row that Remove deletes, or -1.
int SelectedRow(const QTableWidget* list) {
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}
}  // namespace

TdlgPref::TdlgPref(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgPref");
  setWindowTitle("Preferences...");
  setWindowIcon(ProgramIcon());
  setModal(true);

  lvPaths = CreateList("lvPaths", "Search/Update Paths");
  bbAdd = CreateButton("Add...", "bbAdd");
  bbRemove = CreateButton("Remove", "bbRemove", false);
  lvFiles = CreateList("lvFiles", "Index Files");
  bbAddF = CreateButton("Add...", "bbAddF");
  bbRemoveF = CreateButton("Remove", "bbRemoveF", false);
  cbThoroughCif = CreateCheckBox("Read CIF files that the classic reader rejects", "cbThoroughCif");
  cbIndexRes = CreateCheckBox("Also index .res files", "cbIndexRes");
  cbReadTar = CreateCheckBox("Also read tar archives", "cbReadTar");
  ShowReadOptions(TReadOptions());
  bbOk = CreateButton("OK", "bbOk");
  bbOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  bbOk->setDefault(true);
  bbCancel = CreateButton("Cancel", "bbCancel");
  bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  auto* grid = new QGridLayout(this);
  AddListRow(grid, 0, lvPaths, bbAdd, bbRemove);
  AddListRow(grid, 1, lvFiles, bbAddF, bbRemoveF);
  auto* boxes = new QVBoxLayout;
  boxes->addWidget(cbThoroughCif);
  boxes->addWidget(cbIndexRes);
  boxes->addWidget(cbReadTar);
  grid->addLayout(boxes, 2, 0, 1, 2);
  auto* closing = new QHBoxLayout;
  closing->addStretch(1);
  closing->addWidget(bbOk);
  closing->addWidget(bbCancel);
  grid->addLayout(closing, 3, 0, 1, 2);

  // The open dialog is Qt's own rather than the desktop's, so that it behaves the same
  // on every desktop and runs as a window of this program. It has no read-only box to
  // hide; the chosen file must exist.
  dlgOpen = new QFileDialog(this);
  dlgOpen->setObjectName("dlgOpen");
  dlgOpen->setOption(QFileDialog::DontUseNativeDialog);
  dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpen->setFileMode(QFileDialog::ExistingFile);
  dlgOpen->setNameFilters({"Index Files (*.dat)", "All Files (*)"});
  // The process's working directory means nothing to the user; start at their home.
  dlgOpen->setDirectory(QDir::homePath());
  dlgOpen->setSizeGripEnabled(true);

  connect(bbAdd, &QPushButton::clicked, this, &TdlgPref::bbAddClick);
  connect(bbRemove, &QPushButton::clicked, this, &TdlgPref::bbRemoveClick);
  connect(bbAddF, &QPushButton::clicked, this, &TdlgPref::bbAddFClick);
  connect(bbRemoveF, &QPushButton::clicked, this, &TdlgPref::bbRemoveFClick);
  connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lvPaths->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TdlgPref::lvPathsSelectItem);
  connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TdlgPref::lvFilesSelectItem);

  resize(DialogWidth, DialogHeight);
}

void TdlgPref::AddRow(QTableWidget* list, const std::string& caption) {
  auto* item = new QTableWidgetItem(PathText(caption));
  // The text shows a name that is not valid in the file-name codec with replacement
  // characters; the row keeps the bytes themselves, so that OK saves them unchanged.
  item->setData(PathBytesRole, QByteArray::fromStdString(caption));
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setToolTip(item->text());  // the whole path, where the column cuts it short
  const int row = list->rowCount();
  list->insertRow(row);
  list->setItem(row, 0, item);
}

std::vector<std::string> TdlgPref::Captions(const QTableWidget* list) {
  std::vector<std::string> captions;
  captions.reserve(static_cast<std::size_t>(list->rowCount()));
  for (int row = 0; row < list->rowCount(); ++row)
    captions.push_back(list->item(row, 0)->data(PathBytesRole).toByteArray().toStdString());
  return captions;
}

TReadOptions TdlgPref::ReadOptions() const {
  TReadOptions options;
  options.ThoroughCif = cbThoroughCif->isChecked();
  options.IndexRes = cbIndexRes->isChecked();
  options.ReadTar = cbReadTar->isChecked();
  return options;
}

void TdlgPref::ShowReadOptions(const TReadOptions& options) {
  cbThoroughCif->setChecked(options.ThoroughCif);
  cbIndexRes->setChecked(options.IndexRes);
  cbReadTar->setChecked(options.ReadTar);
}

TReadOptions TdlgPref::RememberedReadOptions() {
  const TReadOptions defaults;
  TReadOptions options;
  options.ThoroughCif = RememberedChoice(ThoroughCifKey, defaults.ThoroughCif);
  options.IndexRes = RememberedChoice(IndexResKey, defaults.IndexRes);
  options.ReadTar = RememberedChoice(ReadTarKey, defaults.ReadTar);
  return options;
}

void TdlgPref::RememberReadOptions(const TReadOptions& options) {
  RememberChoice(ThoroughCifKey, options.ThoroughCif);
  RememberChoice(IndexResKey, options.IndexRes);
  RememberChoice(ReadTarKey, options.ReadTar);
}

void TdlgPref::AddUnlessListed(QTableWidget* list, const std::string& caption,
                               const char* duplicate) {
  if (IsListed(Captions(list), caption)) {
    FrontEnd().MessageBox(duplicate, "Error", TMsgIcon::Warning, TMsgButtons::Ok);
    return;
  }
  AddRow(list, caption);
}

void TdlgPref::bbAddClick() {
  Guarded([this] {
    QFileDialog chooser(this);
    chooser.setObjectName("dlgFolder");
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setDirectory(QDir::homePath());
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    const std::string folder =
        SearchFolderEntry(ExistingPathBytes(chooser.selectedFiles().first()));
    if (folder.empty()) return;
    AddUnlessListed(lvPaths, folder, MsgPathListed);
  });
}

void TdlgPref::bbAddFClick() {
  Guarded([this] {
    if (dlgOpen->exec() != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty()) return;
    const std::string file = IndexFileEntry(ExistingPathBytes(dlgOpen->selectedFiles().first()));
    AddUnlessListed(lvFiles, file, MsgFileListed);
  });
}

void TdlgPref::bbRemoveClick() {
  Guarded([this] {
    if (const int row = SelectedRow(lvPaths); row >= 0) lvPaths->removeRow(row);
    // The view would select the next row in its place, and a second click would
    // delete a row nobody chose: the selection goes with the row.
    lvPaths->clearSelection();
    lvPathsSelectItem();
  });
}

void TdlgPref::bbRemoveFClick() {
  Guarded([this] {
    if (const int row = SelectedRow(lvFiles); row >= 0) lvFiles->removeRow(row);
    lvFiles->clearSelection();
    lvFilesSelectItem();
  });
}

void TdlgPref::lvPathsSelectItem() { bbRemove->setEnabled(SelectedRow(lvPaths) >= 0); }

void TdlgPref::lvFilesSelectItem() { bbRemoveF->setEnabled(SelectedRow(lvFiles) >= 0); }

}  // namespace karven
