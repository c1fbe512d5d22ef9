// TdlgSearch: layout of the Search dialog, its query picture and its handlers.
#include "app/search_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include "app/choices.h"
#include "app/guard.h"
#include "app/icon.h"
#include "app/main_window.h"
#include "app/moldraw.h"
#include "app/path_text.h"
#include "molecule/mol_reader.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "workspace/structure_search.h"

namespace karven {

TdlgSearch* dlgSearch = nullptr;

namespace {

// Places of the controls in the client area, in pixels.
constexpr int Margin = 4;
constexpr int PanelWidth = 297, PanelHeight = 257;  // the image and its 4-pixel bevel
constexpr int ColumnLeft = Margin + PanelWidth + Margin;
constexpr int ColumnWidth = TdlgSearch::ClientWidth - ColumnLeft;  // labels may use it all
constexpr int ButtonWidth = 75, ButtonHeight = 25;
constexpr int RowGap = 4;
constexpr int LabelHeight = 16;
constexpr int CheckBoxHeight = 20;
constexpr int BottomTop =
    Margin + PanelHeight + (TdlgSearch::ClientHeight - Margin - PanelHeight - ButtonHeight) / 2;
constexpr int TitleLabelWidth = 28;

// The image iQuery: shows the query bitmap and hands the mouse to the dialog.
class TQueryImage : public QWidget {
 public:
  TQueryImage(TdlgSearch& dialog, QWidget* parent) : QWidget(parent), FDialog(dialog) {
    // The bitmap covers the whole image, so nothing needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, FDialog.QueryBitmap().Image());
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    FDialog.iQueryMouseDown(event->button(), at.x(), at.y());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    FDialog.iQueryMouseMove(at.x(), at.y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    FDialog.iQueryMouseUp();
    // A click is a press and a release of the left button over the image.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      FDialog.iQueryClick();
  }
  void wheelEvent(QWheelEvent* event) override {
    const double notches = event->angleDelta().y() / 120.0;  // 120 eighths of a degree
    if (notches != 0) FDialog.iQueryWheel(notches);
    event->accept();
  }

 private:
  TdlgSearch& FDialog;
};

QPushButton* GlyphButton(QWidget* parent, const char* name, const char* caption, const QIcon& glyph,
                         int left, int top) {
  auto* button = new QPushButton(glyph, caption, parent);
  button->setObjectName(name);
  // No button is the dialog's default: Enter in the title field searches titles
  // (CreateControls), and elsewhere runs nothing.
  button->setAutoDefault(false);
  button->setGeometry(left, top, ButtonWidth, ButtonHeight);
  return button;
}

QLabel* PlacedLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setGeometry(left, top, width, LabelHeight);
  return label;
}

// Holds back the painting of a list while it lives: an update's begin and end.
class TListUpdate {
 public:
  explicit TListUpdate(QWidget* list) : FList(list) { FList->setUpdatesEnabled(false); }
  ~TListUpdate() { FList->setUpdatesEnabled(true); }
  TListUpdate(const TListUpdate&) = delete;
  TListUpdate& operator=(const TListUpdate&) = delete;

 private:
  QWidget* FList;
};

// The write time of the newest of `files` that exists; nullopt when none does.
std::optional<std::filesystem::file_time_type> NewestWrite(const std::vector<std::string>& files) {
  std::optional<std::filesystem::file_time_type> newest;
  for (const std::string& file : files) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(file, error);
    if (!error && (!newest || written > *newest)) newest = written;
  }
  return newest;
}

}  // namespace

TdlgSearch::TdlgSearch(TdlgMain* owner)
    : QDialog(owner), FMain(*owner), FQueryBitmap(ImageWidth, ImageHeight) {
  FQueryBitmap.SetAntialiased(true);  // smooth edges, as the molecule window's picture
  CreateControls();
  TWorkspace& workspace = FMain.Workspace();
  // Step 1: the view over the image's bitmap, with the element table of the program
  // folder; MolText and ConIndex start empty.
  QueryView = std::make_unique<TOrganiser>(&FQueryBitmap, workspace.ProgramFolder);
  QueryView->OnDrawn = [this] { iQuery->update(); };
  // The query is drawn on the palette's base colour, dark under a dark style, with its
  // outlines and faint bonds in the palette's text colour.
  QueryView->Background = FromQColor(palette().color(QPalette::Base));
  QueryView->Ink = FromQColor(palette().color(QPalette::Text));
  // Step 2: a new empty molecule in the view, the scratch for building the index.
  TMolecule& scratch = NewQueryMolecule();
  // Step 3: the dialog is not shown yet, so its owner is what the progress disables.
  FOpened = OpenConIndex(workspace, ConIndex, scratch, static_cast<QWidget*>(owner));
  // Step 4: the number of indexed structures in the size label.
  stSize->setText(QString::number(ConIndex.Count()));
  ShowIndexAge();
}

TdlgSearch::~TdlgSearch() = default;

void TdlgSearch::CreateControls() {
  setObjectName("dlgSearch");
  setWindowTitle("Search");
  // Modeless, above the other windows, with a fixed border.
  setModal(false);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(ClientWidth, ClientHeight);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth((PanelWidth - ImageWidth) / 2);
  Panel1->setGeometry(Margin, Margin, PanelWidth, PanelHeight);
  iQuery = new TQueryImage(*this, Panel1);
  iQuery->setObjectName("iQuery");
  iQuery->setGeometry((PanelWidth - ImageWidth) / 2, (PanelHeight - ImageHeight) / 2, ImageWidth,
                      ImageHeight);

  // The right column: the query's two sources, then the index and its search.
  int top = Margin;
  Label1 = PlacedLabel(this, "Label1", "Molecule", ColumnLeft, top, ColumnWidth);
  top += LabelHeight + RowGap;
  sbPaste = new QToolButton(this);
  sbPaste->setObjectName("sbPaste");
  sbPaste->setText("Paste");
  sbPaste->setGeometry(ColumnLeft, top, ButtonWidth, ButtonHeight);
  top += ButtonHeight + RowGap;
  bbLoad = GlyphButton(this, "bbLoad", "Load", style()->standardIcon(QStyle::SP_DialogOpenButton),
                       ColumnLeft, top);
  top += ButtonHeight + 3 * RowGap;
  bbUpdate = GlyphButton(this, "bbUpdate", "Update",
                         style()->standardIcon(QStyle::SP_BrowserReload), ColumnLeft, top);
  top += ButtonHeight + RowGap;
  bbSearch = GlyphButton(this, "bbSearch", "Search", SearchGlyph(), ColumnLeft, top);
  top += ButtonHeight + RowGap;
  cbExact = new QCheckBox("Exact", this);
  cbExact->setObjectName("cbExact");
  cbExact->setToolTip("List only the structures that hold the query's atoms and bonds");
  cbExact->setGeometry(ColumnLeft, top, ColumnWidth, CheckBoxHeight);
  cbExact->setChecked(RememberedChoice(ChoiceExactSearch, true));
  top += CheckBoxHeight + 2 * RowGap;
  Label2 = PlacedLabel(this, "Label2", "Items Count:", ColumnLeft, top, ColumnWidth);
  top += LabelHeight;
  stSize = PlacedLabel(this, "stSize", "0", ColumnLeft, top, ColumnWidth);
  top += LabelHeight + RowGap;
  // Short, to fit the column; the tooltip says what is out of date.
  lOlder = new QLabel("Out of date: <a href=\"update\">Update</a>", this);
  lOlder->setObjectName("lOlder");
  lOlder->setToolTip(
      "The connectivity index (cindex.dat) is older than the cell index: Update reads the "
      "structures that are new or changed since");
  lOlder->setWordWrap(true);
  lOlder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lOlder->setGeometry(ColumnLeft, top, ColumnWidth, Margin + PanelHeight - top);
  lOlder->setTextFormat(Qt::RichText);
  lOlder->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lOlder->hide();

  // Along the bottom: the title field with its label, its search and Close.
  auto* titleLabel = PlacedLabel(this, "lTitle", "&Title", Margin, BottomTop + 4, TitleLabelWidth);
  eName = new QLineEdit(this);
  eName->setObjectName("eName");
  const int nameLeft = Margin + TitleLabelWidth;
  const int searchLeft = ColumnLeft - Margin - ButtonWidth;
  eName->setGeometry(nameLeft, BottomTop + 1, searchLeft - Margin - nameLeft, ButtonHeight - 2);
  titleLabel->setBuddy(eName);
  bbSearchTitle =
      GlyphButton(this, "bbSearchTitle", "Search", SearchGlyph(), searchLeft, BottomTop);
  bbClose = GlyphButton(this, "bbClose", "&Close",
                        style()->standardIcon(QStyle::SP_DialogCloseButton), ColumnLeft, BottomTop);

  // Ctrl+V and Ctrl+Ins anywhere in the dialog, the title field included, whose own
  // keys would otherwise take them.
  aPaste = new QAction("Paste", this);
  aPaste->setObjectName("aPaste");
  aPaste->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence("Ctrl+Ins")});
  aPaste->setShortcutContext(Qt::WindowShortcut);
  addAction(aPaste);
  eName->installEventFilter(this);

  // Qt's own chooser rather than the desktop's, as in the other dialogs: it behaves
  // the same everywhere and has no read-only box. The chosen file must exist.
  dlgOpen = new QFileDialog(this);
  dlgOpen->setObjectName("dlgOpen");
  dlgOpen->setOption(QFileDialog::DontUseNativeDialog);
  dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpen->setFileMode(QFileDialog::ExistingFile);
  dlgOpen->setNameFilters({"MDL MOL FIles (*.mol)", "All Files (*)"});
  dlgOpen->setDefaultSuffix("mol");
  dlgOpen->setDirectory(QDir::homePath());
  dlgOpen->setSizeGripEnabled(true);

  connect(sbPaste, &QToolButton::clicked, this, &TdlgSearch::sbPasteClick);
  connect(aPaste, &QAction::triggered, this, &TdlgSearch::aPasteExecute);
  connect(bbLoad, &QPushButton::clicked, this, &TdlgSearch::bbLoadClick);
  connect(bbUpdate, &QPushButton::clicked, this, &TdlgSearch::bbUpdateClick);
  connect(bbSearch, &QPushButton::clicked, this, &TdlgSearch::bbSearchClick);
  connect(bbSearchTitle, &QPushButton::clicked, this, &TdlgSearch::bbSearchTitleClick);
  connect(eName, &QLineEdit::returnPressed, this, &TdlgSearch::bbSearchTitleClick);
  connect(bbClose, &QPushButton::clicked, this, &TdlgSearch::bbCloseClick);
  connect(cbExact, &QCheckBox::clicked, this, &TdlgSearch::cbExactClick);
  connect(lOlder, &QLabel::linkActivated, this, &TdlgSearch::bbUpdateClick);
}

void TdlgSearch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowIndexAge();
  FollowPixelRatio();
  // Moved to a screen of another density: drawn again at its density.
  if (QWindow* window = windowHandle(); window && !FWatchingScreen) {
    FWatchingScreen = true;
    connect(window, &QWindow::screenChanged, this, [this] { FollowPixelRatio(); });
  }
  if (FCentred || event->spontaneous()) return;
  // Centred on the main window when it first shows; after that the user places it.
  FCentred = true;
  const QRect over = FMain.frameGeometry();
  const QSize frame = frameGeometry().size();
  move(over.x() + (over.width() - frame.width()) / 2,
       over.y() + (over.height() - frame.height()) / 2);
}

void TdlgSearch::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowIndexAge();
}

void TdlgSearch::ShowIndexAge() {
  const TWorkspace& workspace = FMain.Workspace();
  const auto cellIndex = NewestWrite(workspace.IndexFiles);
  std::error_code error;
  const auto conIndex = std::filesystem::last_write_time(workspace.ConIndexPath, error);
  lOlder->setVisible(!error && cellIndex && *cellIndex > conIndex &&
                     (!FUpdatedWith || *cellIndex > *FUpdatedWith));
}

void TdlgSearch::FollowPixelRatio() {
  // The query is drawn at the screen's pixel density, so that it is sharp at 2x.
  if (FQueryBitmap.DevicePixelRatio() == devicePixelRatioF()) return;
  FQueryBitmap.SetDevicePixelRatio(devicePixelRatioF());
  QueryView->Draw();
}

void TdlgSearch::reject() { bbClose->click(); }

bool TdlgSearch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eName && event->type() == QEvent::ShortcutOverride) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    // Left unaccepted, the key goes to the shortcut of aPaste instead of the field.
    if (aPaste->shortcuts().contains(pressed)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

TMolecule& TdlgSearch::NewQueryMolecule() {
  QueryView->ClearMolecules();
  return *QueryView->NewMolecule();
}

void TdlgSearch::ReadQueryWithMessage(const std::string& file) {
  if (!ReadMolLines(NewQueryMolecule(), MolText))
    FrontEnd().MessageBox(
        file.empty() ? std::string(MsgNothingToInsert) : MsgNothingToInsert + ("\n" + file),
        "Message", TMsgIcon::Warning, TMsgButtons::Ok);
}

// Handlers. Each runs in the guard, so that no exception reaches the event loop.

void TdlgSearch::sbPasteClick() {
  Guarded([this] {
    // Step 1: the clipboard's plain text, empty when it holds none.
    MolText = SplitLines(QGuiApplication::clipboard()->text().toStdString());
    // Steps 2 and 3: the query read from the text, with a warning when it holds no atom.
    ReadQueryWithMessage();
    // Step 4: also for an empty molecule, which clears the picture.
    QueryView->Basis.Reset();
    QueryView->FitAndDraw();
  });
}

void TdlgSearch::aPasteExecute() {
  Guarded([this] {
    if (focusWidget() == eName)
      eName->setText(QGuiApplication::clipboard()->text());
    else
      sbPasteClick();
  });
}

void TdlgSearch::bbLoadClick() {
  Guarded([this] {
    // Step 1: the file is chosen in the open dialog; Cancel ends the command.
    if (dlgOpen->exec() != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty()) return;
    // Step 2: a file that cannot be read ends the command with its error, the old
    // query kept.
    const std::string file = ExistingPathBytes(dlgOpen->selectedFiles().first());
    MolText = LoadLines(file);
    // Step 3: the query read from the file's lines, with a warning naming the file when
    // they hold no atom.
    ReadQueryWithMessage(file);
    // Step 4: the orientation is kept, and turned to the mean plane of a larger molecule.
    OrientToMeanPlane(*QueryView, *QueryView->Molecules.front());
    QueryView->Draw();
  });
}

void TdlgSearch::bbSearchClick() {
  Guarded([this] {
    // Step 1: an empty or unreadable text gives a net without nodes, and no hits.
    // Steps 2 and 3: the query read from MolText, its net matched against every structure.
    const bool exact = cbExact->isChecked();
    TConHits hits;
    TNet query = SearchStructureText(ConIndex, NewQueryMolecule(), MolText,
                                     exact ? TStructureMatch::Exact : TStructureMatch::Loose, hits,
                                     static_cast<QWidget*>(this));
    // Step 4: the hits go to the main window's result list; those of an exact search
    // open with the query's atoms marked.
    ShowResults(hits);
    if (exact) FMain.SetHitQuery(std::move(query));
  });
}

void TdlgSearch::bbSearchTitleClick() {
  Guarded([this] {
    // Step 1: an empty title field gets a warning, as there is nothing to search for.
    if (eName->text().isEmpty()) {
      FrontEnd().MessageBox(MsgEnterTitleText, "Warning", TMsgIcon::Warning, TMsgButtons::Ok);
      return;
    }
    // Step 2: the last results leave the list before the search starts.
    FMain.ClearResultList();
    // Step 3: the readers keep titles in capitals.
    TConHits hits;
    SearchTitleText(ConIndex, eName->text().toStdString(), hits, static_cast<QWidget*>(this));
    // Step 4: the hits go to the main window's result list.
    ShowResults(hits);
  });
}

void TdlgSearch::bbUpdateClick() {
  Guarded([this] {
    // Step 2 before steps 1 and 3, which run under one lock of cindex.dat: the
    // molecule shown goes and a new one serves as scratch; the query stays in MolText.
    TMolecule& scratch = NewQueryMolecule();
    // Steps 1 and 3: reloaded from the file, updated and saved, also after Cancel.
    const auto cellIndex = NewestWrite(FMain.Workspace().IndexFiles);
    if (UpdateConIndex(FMain.Workspace(), ConIndex, scratch, static_cast<QWidget*>(this)))
      FUpdatedWith = cellIndex;
    // Step 4: the size label shows the updated number of structures.
    stSize->setText(QString::number(ConIndex.Count()));
    ShowIndexAge();
  });
}

void TdlgSearch::cbExactClick() {
  Guarded([this] { RememberChoice(ChoiceExactSearch, cbExact->isChecked()); });
}

void TdlgSearch::bbCloseClick() {
  // Nothing is freed: the index stays in memory for the next opening.
  Guarded([this] { hide(); });
}

void TdlgSearch::iQueryMouseDown(Qt::MouseButton button, int x, int y) {
  Guarded([&] {
    const int drag = DragButtonOf(button);
    if (drag >= 0) QueryView->BeginDrag(drag, x, y);
  });
}

void TdlgSearch::iQueryMouseMove(int x, int y) {
  Guarded([&] { QueryView->Drag(x, y); });
}

void TdlgSearch::iQueryMouseUp() {
  Guarded([this] { QueryView->EndDrag(); });
}

void TdlgSearch::iQueryClick() {
  Guarded([this] { QueryView->EndDrag(); });
}

void TdlgSearch::iQueryWheel(double notches) {
  Guarded([&] { QueryView->ZoomBy(notches * TdlgMolDraw::WheelNotchPixels); });
}

void TdlgSearch::ShowResults(const TConHits& hits) {
  // Step 1: the rows go before the cell index they point into is emptied.
  {
    TListUpdate update(FMain.lvList);
    FMain.ClearResultList();
  }
  // Steps 2 to 7. The rows go in together once the hits are handed on (or Cancel
  // stopped them): the list shows nothing before its update ends anyway.
  std::vector<TResultRow> rows;
  rows.reserve(hits.size());
  const TConHitSink sink{[&rows](const TCifFile& record) {
                           rows.push_back({&record, {}});
                         },
                         [&rows](const TConFile& record) {
                           rows.push_back({nullptr, ConHitFileName(record)});
                         }};
  TListUpdate update(FMain.lvList);
  ResolveConHits(FMain.Workspace(), hits, sink, static_cast<QWidget*>(this));
  FMain.AddResultRows(std::move(rows));
}

}  // namespace karven
