// TdlgMain: layout of the main window, its start-up steps and its handlers.
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStringDecoder>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/about.h"
#include "app/choices.h"
#include "app/fixed_font.h"
#include "app/guard.h"
#include "app/icon.h"
#include "app/index_info.h"
#include "app/list_view.h"
#include "app/moldraw.h"
#include "app/path_text.h"
#include "app/placement.h"
#include "app/pref.h"
#include "app/result_model.h"
#include "app/search_dialog.h"
#include "app/xp_handover.h"
#include "connectivity/subgraph.h"
#include "geometry/niggli.h"
#include "indexing/records.h"
#include "molecule/organiser.h"
#include "molecule/read_structure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "version.h"
#include "workspace/cell_search.h"
#include "workspace/index_commands.h"

namespace karven {

TdlgMain* dlgMain = nullptr;

std::function<bool(const QUrl&)> TdlgMain::OpenUrl = [](const QUrl& url) {
  return QDesktopServices::openUrl(url);
};

namespace {
// Sizes of the window and its parts, in pixels.
constexpr int WindowWidth = 709, WindowHeight = 433;
constexpr int UpperPanelHeight = 137, QueryPanelWidth = 320;
constexpr int SplitterWidth = 3, InfoBarHeight = 30;
constexpr int NumberColumnWidth = 30;
constexpr int FileNameColumnChars = 30;  // the default width of the name columns, in x's
constexpr int SpeedButtonSize = 26;
constexpr int MemoFontPixels = 11;

// The remembered state of the "Any setting" check box; ticked until the user unticks it.
constexpr const char* AnySettingChoice = "AnySetting";
// The result columns' widths, order and sort, from one start to the next. The key
// names the number of columns, so that a state of other columns is not applied.
const QByteArray ResultColumnsKey =
    "ResultColumns" + QByteArray::number(int(TResultModel::ColumnCount));
// The window's geometry, its splitter, and the last cell query searched: the six
// fields, the lattice and the deviation as typed.
constexpr const char* WindowGeometryKey = "MainWindowGeometry";
constexpr const char* SplitterKey = "MainWindowSplitter";
constexpr const char* CellQueryKey = "CellQuery";
constexpr int CellQueryTexts = 8;

// The version written to the settings store: the double major.minor as its 8
// little-endian bytes (1.3: CD CC CC CC CC CC F4 3F).
QByteArray VersionBytes() {
  const auto bits = std::bit_cast<std::uint64_t>(VersionNumber);
  QByteArray bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

// A field of the query panel with its label, whose accelerator focuses the field.
QLineEdit* AddField(QGridLayout* grid, int row, int column, const char* caption, const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  auto* label = new QLabel(caption);
  label->setBuddy(field);
  grid->addWidget(label, row, column);
  grid->addWidget(field, row, column + 1);
  return field;
}

// A line of a structure file as text: UTF-8 when it is valid UTF-8, otherwise Latin-1,
// as older files write their authors' names. No byte turns into a replacement
// character, so the pane saved again keeps every character of the file.
QString FileLineText(const std::string& line) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
  return utf8.hasError() ? QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()))
                         : text;
}

QToolButton* SpeedButton(const char* name, const char* hint) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setFixedSize(SpeedButtonSize, SpeedButtonSize);
  return button;
}
}  // namespace

TdlgMain::TdlgMain(const std::vector<std::string>& arguments, QWidget* parent)
    : QMainWindow(parent),
      FBitmap(TdlgMolDraw::ClientWidth, TdlgMolDraw::ClientHeight),
      FResults(new TResultModel(this)) {
  dlgMain = this;
  FBitmap.SetAntialiased(true);
  // The controls exist before the start-up steps run: step 4 shows or hides sbView,
  // and the log pane must be there for anything the later steps report.
  CreateControls();
  RestoreRemembered();
  if (TQtFrontEnd* frontEnd = TQtFrontEnd::Instance()) frontEnd->SetMemoTarget(this);

  try {
    // Step 1: the full stop as decimal separator whatever the locale. QApplication has
    // set the C library's locale from the environment by now, so this comes after it.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    // Step 2: the organiser over the drawing bitmap; it loads cryst.dat from the
    // program folder, and a missing table ends the start.
    FOrganiser = std::make_unique<TOrganiser>(&FBitmap, FWorkspace.ProgramFolder);
    FOrganiser->OnDrawn = [] {
      if (dlgMolDraw) dlgMolDraw->update();
    };
    // Step 3: the program folder and the version recorded in the user's settings.
    WriteRegistryValues();
    // Step 4: the XP button shows only when "SXTL" names the viewer; it stays disabled
    // until a file is opened.
    sbView->setVisible(FWorkspace.SetUpXpViewer());
    sbView->setEnabled(false);
    // Steps 5 to 12: program and home folders are the workspace's; the temporary
    // folder, cifs.ini (read and written back) and the index path. A foreign cifs.ini
    // ends the start-up here. The files an earlier version kept beside the programs
    // move to the home first.
    if (const THomeMove move = FWorkspace.MoveOldHome(); move.Failed)
      ShowError(move.Message);
    else if (move.Moved)
      FrontEnd().AddToMemo(move.Message);
    const bool started = FWorkspace.StartUp();
    // What updates read beyond the classic rules, as the Preferences boxes were left.
    FWorkspace.ReadOptions = TdlgPref::RememberedReadOptions();
    ShowFirstStepsWhenNoIndex();
    connect(mMemo, &QPlainTextEdit::textChanged, this, [this] {
      if (mMemo->document()->isEmpty()) ShowFirstStepsWhenNoIndex();
    });
    // Step 13: "/update", in any letter case, as the only argument updates the index
    // from the search folders before the window shows.
    if (started && arguments.size() == 1 && LowerCase(arguments[0]) == "/update")
      CommandLineUpdate(FWorkspace, static_cast<QWidget*>(this));
    // A structure file as the only argument (the desktop's "Open with") opens as a hit
    // does. It waits for the event loop: the molecule window that shows its molecule is
    // made after this window.
    if (arguments.size() == 1 && IsStructureFileName(arguments[0])) {
      const std::string path = arguments[0];
      QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
    }
  } catch (...) {
    // No destructor runs for a window whose construction failed.
    Detach();
    throw;
  }
}

TdlgMain::~TdlgMain() {
  // The Search dialog goes first: its index and its view belong to this window's run.
  if (dlgSearch == FSearch.get()) dlgSearch = nullptr;
  FSearch.reset();
  RememberState(ResultColumnsKey.constData(), lvList->horizontalHeader()->saveState());
  RememberLayout();
  // The molecule window is this window's tool window but belongs to whoever made it.
  if (dlgMolDraw && dlgMolDraw->parentWidget() == this) {
    dlgMolDraw->hide();
    dlgMolDraw->setParent(nullptr, dlgMolDraw->windowFlags());
  }
  Detach();
}

void TdlgMain::Detach() {
  if (TQtFrontEnd* frontEnd = TQtFrontEnd::Instance(); frontEnd && frontEnd->MemoTarget() == this)
    frontEnd->SetMemoTarget(nullptr);
  if (dlgMain == this) dlgMain = nullptr;
}

void TdlgMain::ShowFirstStepsWhenNoIndex() {
  const bool noIndex = FWorkspace.CellIndex.RecordCount() == 0 &&
                       std::none_of(FWorkspace.IndexFiles.begin(), FWorkspace.IndexFiles.end(),
                                    [](const std::string& path) { return FileExists(path); });
  QStringList lines;
  if (noIndex)
    for (const char* line : MsgFirstSteps) lines.append(QString::fromUtf8(line));
  mMemo->setPlaceholderText(lines.join('\n'));
}

void TdlgMain::RestoreRemembered() {
  // Placed where the user left it; a window restored needs no centring.
  if (const QByteArray geometry = RememberedState(WindowGeometryKey); !geometry.isEmpty())
    FPlaced = FCentred = restoreGeometry(geometry);
  if (const QByteArray sizes = RememberedState(SplitterKey); !sizes.isEmpty())
    if (auto* splitter = findChild<QSplitter*>("spUpper")) splitter->restoreState(sizes);
  // The fields as they were searched last. The lattice change shows no cell at start:
  // the labels keep their first captions until the user asks.
  const QStringList query = RememberedValue(CellQueryKey).toStringList();
  if (query.size() != CellQueryTexts) return;
  const std::array<QLineEdit*, 6> fields = CellEdits();
  for (std::size_t k = 0; k < fields.size(); ++k) fields[k]->setText(query[int(k)]);
  const QSignalBlocker blocker(cbLattice);
  cbLattice->setEditText(query[6]);
  if (const int item = cbLattice->findText(query[6], Qt::MatchFixedString); item >= 0)
    cbLattice->setCurrentIndex(item);
  eDev->setText(query[7]);
}

void TdlgMain::RememberQuery() {
  QStringList query;
  for (QLineEdit* field : CellEdits()) query.append(field->text());
  query.append(cbLattice->currentText());
  query.append(eDev->text());
  RememberValue(CellQueryKey, query);
}

void TdlgMain::RememberLayout() {
  if (!FPlaced) return;  // never shown: what it holds is no place of the user's
  RememberState(WindowGeometryKey, saveGeometry());
  if (auto* splitter = findChild<QSplitter*>("spUpper"))
    RememberState(SplitterKey, splitter->saveState());
}

void TdlgMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FPlaced = true;
  if (FCentred || event->spontaneous()) return;
  FCentred = true;  // centred when it first shows; after that the user places it
  CentreOnScreen(this);
}

void TdlgMain::WriteRegistryValues() {
  // The values are only written, never read back; a store that cannot be written
  // changes nothing for the program, so its status is not looked at.
  QSettings settings("Vardo", "KARVEN");
  settings.setValue("PATH", QString::fromStdString(ExcludeTrailingSlash(FWorkspace.ProgramFolder)));
  settings.setValue("VERSION", VersionBytes());
  settings.sync();
}

void TdlgMain::CreateControls() {
  setObjectName("dlgMain");
  setWindowTitle(QString::fromUtf8(ApplicationTitle));
  setWindowIcon(ProgramIcon());

  // Upper panel: the query on the left, the result list filling the rest.
  auto* upper = new QWidget;
  upper->setObjectName("pnUpper");
  auto* upperLayout = new QHBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  upperLayout->setSpacing(0);
  upperLayout->addWidget(CreateQueryPanel());

  lvList = new QTableView;
  lvList->setObjectName("lvList");
  lvList->setModel(FResults);
  lvList->setShowGrid(true);
  lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvList->setSelectionMode(QAbstractItemView::SingleSelection);
  lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvList->setWordWrap(false);
  // A path too long for the column loses its middle folders, not the file name.
  lvList->setTextElideMode(Qt::ElideMiddle);
  lvList->setTabKeyNavigation(false);
  lvList->verticalHeader()->hide();
  // Fixed row heights keep a view over a million rows cheap.
  lvList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  lvList->verticalHeader()->setDefaultSectionSize(lvList->fontMetrics().height() + 4);
  QHeaderView* columns = lvList->horizontalHeader();
  columns->setHighlightSections(false);
  // Every column takes the width the user drags it to; a name too long for its column
  // is elided, and the list scrolls sideways to the columns after it.
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setStretchLastSection(false);
  {
    const QFontMetrics metrics = lvList->fontMetrics();
    auto fit = [&](int column, const QString& sample) {
      constexpr int CellPadding = 16;
      columns->resizeSection(column, metrics.horizontalAdvance(sample) + CellPadding);
    };
    columns->resizeSection(TResultModel::ColNumber, NumberColumnWidth);
    fit(TResultModel::ColFileName, QString(FileNameColumnChars, QChar('x')));
    fit(TResultModel::ColSetting, QStringLiteral("Settingxx"));
    for (int column = TResultModel::ColA; column <= TResultModel::ColGamma; ++column)
      fit(column, QStringLiteral("000.0000"));
    fit(TResultModel::ColLattice, QStringLiteral("Latticexx"));
    fit(TResultModel::ColVolume, QStringLiteral("000000.00"));
    fit(TResultModel::ColDate, QStringLiteral("00.00.0000 00:00:00"));
    fit(TResultModel::ColArchive, QString(FileNameColumnChars, QChar('x')));
  }
  // A click on a header sorts by its column; "#" ascending is the search's order.
  columns->setSortIndicator(TResultModel::ColNumber, Qt::AscendingOrder);
  // The columns as the user left them at the last end.
  if (const QByteArray state = RememberedState(ResultColumnsKey.constData()); !state.isEmpty())
    columns->restoreState(state);
  columns->setSectionsMovable(true);
  lvList->setSortingEnabled(true);
  lvList->setContextMenuPolicy(Qt::CustomContextMenu);
  // A hit dragged out of the list is its file (a member's extracted copy).
  lvList->setDragEnabled(true);
  lvList->setDragDropMode(QAbstractItemView::DragOnly);
  lvList->setDefaultDropAction(Qt::CopyAction);
  lvList->installEventFilter(this);
  KeepSelectionVisible(lvList);
  upperLayout->addWidget(lvList, 1);

  // Below the splitter: the info bar above the text pane.
  auto* lower = new QWidget;
  lower->setObjectName("pnLower");
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  lowerLayout->addWidget(CreateInfoBar());

  mMemo = new QPlainTextEdit;
  mMemo->setObjectName("mMemo");
  mMemo->setReadOnly(true);
  mMemo->setUndoRedoEnabled(false);
  mMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  mMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mMemo->setFont(FixedPitchFont(MemoFontPixels));
  lowerLayout->addWidget(mMemo, 1);

  // The splitter resizes the upper panel; the text pane takes what the window gains.
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->setObjectName("spUpper");
  splitter->setHandleWidth(SplitterWidth);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(upper);
  splitter->addWidget(lower);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({UpperPanelHeight, WindowHeight});
  setCentralWidget(splitter);

  CreateMenu();
  ConnectHandlers();

  resize(WindowWidth, WindowHeight);
  eA->setFocus();
}

QWidget* TdlgMain::CreateQueryPanel() {
  auto* panel = new QWidget;
  panel->setObjectName("pnQuery");
  panel->setFixedWidth(QueryPanelWidth);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);

  // Created in tab order: the three lengths, the three angles, deviation, lattice.
  eA = AddField(grid, 0, 0, "Cell &a", "eA");
  eB = AddField(grid, 1, 0, "Cell &b", "eB");
  eC = AddField(grid, 2, 0, "Cell &c", "eC");
  eAA = AddField(grid, 0, 2, "Cell al&pha", "eAA");
  eAB = AddField(grid, 1, 2, "Cell be&ta", "eAB");
  eAC = AddField(grid, 2, 2, "Cell &gamma", "eAC");
  eDev = AddField(grid, 3, 0, "&Deviation ", "eDev");
  eDev->setText(DefaultDeviation);

  cbLattice = new QComboBox;
  cbLattice->setObjectName("cbLattice");
  cbLattice->setEditable(true);
  cbLattice->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes an item
  for (const char* letter = LatticeLetters; *letter != '\0'; ++letter)
    cbLattice->addItem(QString(QChar(*letter)));
  cbLattice->setCurrentIndex(0);
  auto* latticeLabel = new QLabel("Lattice");
  latticeLabel->setBuddy(cbLattice);
  grid->addWidget(latticeLabel, 3, 2);
  grid->addWidget(cbLattice, 3, 3);

  cbAnySetting = new QCheckBox("Any setting");
  cbAnySetting->setObjectName("cbAnySetting");
  cbAnySetting->setToolTip(
      "Also list the structures whose lattice fits the cell in another setting");
  cbAnySetting->setChecked(RememberedChoice(AnySettingChoice, true));
  // Under the deviation, across its label and field: in the labels' column it would
  // widen that column and narrow every cell field.
  grid->addWidget(cbAnySetting, 4, 0, 1, 2);

  bbSearch = new QPushButton(SearchGlyph(), "&Search");
  bbSearch->setObjectName("bbSearch");
  grid->addWidget(bbSearch, 4, 3);

  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(5, 1);
  return panel;
}

QWidget* TdlgMain::CreateInfoBar() {
  auto* bar = new QWidget;
  bar->setObjectName("pnInfo");
  pnInfo = bar;
  bar->setFixedHeight(InfoBarHeight);
  auto* layout = new QHBoxLayout(bar);
  // Two label lines fill the bar's height, so it keeps no margin above or below.
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(2);

  sbSaveAs = SpeedButton("sbSaveAs", "Save File as...");
  sbSaveAs->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  sbUpdateCell = SpeedButton("sbUpdateCell", "Update Cell Information");
  sbUpdateCell->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  sbView = SpeedButton("sbView", "Run XP");
  sbView->setText("XP");
  sbView->setToolButtonStyle(Qt::ToolButtonTextOnly);
  sbView->setEnabled(false);
  layout->addWidget(sbSaveAs);
  layout->addWidget(sbUpdateCell);
  layout->addWidget(sbView);
  layout->addSpacing(8);

  auto* cells = new QVBoxLayout;
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(0);
  lFound = new QLabel("Cell:");
  lFound->setObjectName("lFound");
  lNiggli = new QLabel("Niggli Cell:");
  lNiggli->setObjectName("lNiggli");
  cells->addWidget(lFound);
  cells->addWidget(lNiggli);
  // Two more lines, shown with a hit found in another setting: the bar grows for them.
  lSetting = new QLabel;
  lSetting->setObjectName("lSetting");
  lTransform = new QLabel;
  lTransform->setObjectName("lTransform");
  lSetting->hide();
  lTransform->hide();
  cells->addWidget(lSetting);
  cells->addWidget(lTransform);
  layout->addLayout(cells, 1);
  lHits = new QLabel;
  lHits->setObjectName("lHits");
  lHits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(lHits);
  return bar;
}

void TdlgMain::CreateMenu() {
  mMenu = new QMenuBar(this);
  mMenu->setObjectName("mMenu");
  auto item = [this](const char* caption, const char* name) {
    QAction* action = mMenu->addAction(caption);
    action->setObjectName(name);
    return action;
  };
  miInfo = item("Tools...", "miInfo");
  miPreferences = item("Preferences...", "miPreferences");
  miSearch = item("Search...", "miSearch");
  miAbout = item("About...", "miAbout");
  miExit = item("Exit", "miExit");
  setMenuBar(mMenu);

  pmList = new QMenu(this);
  pmList->setObjectName("pmList");
  auto listItem = [this](const char* caption, const char* name) {
    QAction* action = pmList->addAction(caption);
    action->setObjectName(name);
    // Shown as a hint in the menu; the keys themselves are the list's (eventFilter).
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
  };
  miOpenHit = listItem("Open", "miOpenHit");
  miOpenHit->setShortcut(QKeySequence(Qt::Key_Return));
  // Ctrl+C copies the names alone; this also gives a member's extracted copy.
  miCopyPath = listItem("Copy path", "miCopyPath");
  miOpenFolder = listItem("Open containing folder", "miOpenFolder");
  miOpenDefault = listItem("Open with the default application", "miOpenDefault");
  miExtractMember = listItem("Extract member to...", "miExtractMember");
  miRunXp = listItem("Run XP", "miRunXp");
}

void TdlgMain::ConnectHandlers() {
  connect(miInfo, &QAction::triggered, this, &TdlgMain::miInfoClick);
  connect(miPreferences, &QAction::triggered, this, &TdlgMain::miPreferencesClick);
  connect(miSearch, &QAction::triggered, this, &TdlgMain::miSearchClick);
  connect(miAbout, &QAction::triggered, this, &TdlgMain::miAboutClick);
  connect(miExit, &QAction::triggered, this, &TdlgMain::miExitClick);
  connect(bbSearch, &QPushButton::clicked, this, &TdlgMain::bbSearchClick);
  connect(sbUpdateCell, &QToolButton::clicked, this, &TdlgMain::sbUpdateCellClick);
  connect(cbLattice, &QComboBox::currentTextChanged, this, &TdlgMain::sbUpdateCellClick);
  connect(cbAnySetting, &QCheckBox::toggled, this,
          [](bool checked) { RememberChoice(AnySettingChoice, checked); });
  connect(lvList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TdlgMain::lvListSelectionChanged);
  connect(lvList, &QTableView::doubleClicked, this, &TdlgMain::lvListDblClick);
  connect(sbSaveAs, &QToolButton::clicked, this, &TdlgMain::sbSaveAsClick);
  connect(sbView, &QToolButton::clicked, this, &TdlgMain::sbViewClick);
  // Enter in a cell field (or the deviation) searches as the button does.
  for (QLineEdit* field : {eA, eB, eC, eAA, eAB, eAC, eDev})
    connect(field, &QLineEdit::returnPressed, this, &TdlgMain::bbSearchClick);
  connect(lvList, &QWidget::customContextMenuRequested, this, &TdlgMain::ShowListMenu);
  connect(miOpenHit, &QAction::triggered, this, [this] { lvListDblClick({}); });
  connect(miCopyPath, &QAction::triggered, this, &TdlgMain::CopyHitPathsWithCopies);
  connect(miOpenFolder, &QAction::triggered, this, &TdlgMain::OpenHitFolder);
  connect(miOpenDefault, &QAction::triggered, this, &TdlgMain::OpenHitWithDefaultApplication);
  connect(miRunXp, &QAction::triggered, this, &TdlgMain::RunXpOnHit);
  connect(miExtractMember, &QAction::triggered, this, &TdlgMain::ExtractHitMember);
}

bool TdlgMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvList && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      lvListDblClick(lvList->currentIndex());
      return true;
    }
    if (key->matches(QKeySequence::Copy)) {
      CopyHitPaths();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TdlgMain::ShowListMenu(const QPoint& position) {
  const bool onRow = lvList->indexAt(position).isValid();
  const bool selected = lvList->selectionModel()->hasSelection();
  for (QAction* action :
       {miOpenHit, miCopyPath, miOpenFolder, miOpenDefault, miExtractMember, miRunXp})
    action->setEnabled(onRow && selected);
  miRunXp->setVisible(!sbView->isHidden());
  // Offered for a member only: a plain file is already a file of its own.
  const TCifFile* record =
      selected ? FResults->Record(lvList->selectionModel()->selectedRows().front().row()) : nullptr;
  miExtractMember->setVisible(record && record->Zip);
  pmList->popup(lvList->viewport()->mapToGlobal(position));
}

void TdlgMain::CopyHitPaths() {
  QModelIndexList rows = lvList->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& l, const QModelIndex& r) { return l.row() < r.row(); });
  QStringList paths;
  for (const QModelIndex& index : rows)
    paths.append(QString::fromStdString(FResults->FileName(index.row())));
  QGuiApplication::clipboard()->setText(paths.join(QChar('\n')));
}

std::string HitContainer(const std::string& hitFileName) {
  if (!hitFileName.empty() && hitFileName.back() == '}') {
    const std::size_t open = hitFileName.find('{');
    if (open != std::string::npos)
      return hitFileName.substr(open + 1, hitFileName.size() - open - 2);
  }
  return hitFileName;
}

void TdlgMain::OpenHitFolder() {
  Guarded([this] {
    const QModelIndexList rows = lvList->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const std::filesystem::path folder =
        std::filesystem::path(HitContainer(FResults->FileName(rows.front().row()))).parent_path();
    if (folder.empty()) return;
    OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  });
}

void TdlgMain::RunXpOnHit() {
  lvListDblClick({});
  if (sbView->isEnabled()) sbViewClick();
}

void TdlgMain::OpenHitWithDefaultApplication() {
  lvListDblClick({});
  // Enabled only when the file could be shown: the one handed on exists.
  if (sbView->isEnabled())
    Guarded(
        [this] { OpenUrl(QUrl::fromLocalFile(QString::fromStdString(FWorkspace.CurrentFile))); });
}

void TdlgMain::ShowHitCount() {
  const int count = FResults->RowCount();
  lHits->setText(count == 0   ? QStringLiteral("No structure found")
                 : count == 1 ? QStringLiteral("1 hit")
                              : QStringLiteral("%1 hits").arg(count));
}

void TdlgMain::ClearMemo() {
  mMemo->clear();
  FShownFile.clear();
}

void TdlgMain::AddToMemo(const std::string& text) { AddLinesToMemo({text}); }

void TdlgMain::AddLinesToMemo(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts.append(QString::fromStdString(line));
  // One paragraph per line, added in one edit at the end of the pane.
  mMemo->appendPlainText(texts.join(QChar('\n')));
}

void TdlgMain::AddHit(const TCifFile* record) {
  FResults->AddHit(record);
  // Only a new digit can make the numbers wider.
  int count = FResults->RowCount();
  while (count % 10 == 0) count /= 10;
  if (count == 1) FitNumberColumn();
}

void TdlgMain::AddResultRows(std::vector<TResultRow> rows) {
  FResults->AddRows(std::move(rows));
  FitNumberColumn();
  ShowHitCount();
}

void TdlgMain::FitNumberColumn() {
  // The column keeps its width while the numbers fit; a list of thousands of hits
  // widens it so that the numbers are not cut off.
  constexpr int CellPadding = 12;  // pixels around the text of a cell
  const int needed =
      lvList->fontMetrics().horizontalAdvance(QString::number(FResults->RowCount())) + CellPadding;
  QHeaderView* columns = lvList->horizontalHeader();
  if (columns->sectionSize(TResultModel::ColNumber) < needed)
    columns->resizeSection(TResultModel::ColNumber, needed);
}

void TdlgMain::ClearResultList() {
  FClearingList = true;
  FResults->Clear();
  FClearingList = false;
  FHitQuery.Clear();
  lHits->clear();
}

std::array<std::string, 6> TdlgMain::CellFields() const {
  return {eA->text().toStdString(),  eB->text().toStdString(),  eC->text().toStdString(),
          eAA->text().toStdString(), eAB->text().toStdString(), eAC->text().toStdString()};
}

std::array<QLineEdit*, 6> TdlgMain::CellEdits() const { return {eA, eB, eC, eAA, eAB, eAC}; }

std::string TdlgMain::FieldName(QLineEdit* field) const {
  // The caption of the field's label without the accelerator mark.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy() == field) return label->text().remove(QChar('&')).trimmed().toStdString();
  return field->objectName().toStdString();
}

void TdlgMain::RefuseField(QLineEdit* field, const std::string& text, TMsgIcon icon) {
  auto focus = [field] {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  };
  focus();
  FrontEnd().MessageBox(text, "Error", icon, TMsgButtons::Ok);
  // The box took the focus while it showed.
  focus();
}

void TdlgMain::ShowCell(const TCell& cell, const TSettingMatch* setting) {
  lFound->setText(QString::fromStdString(CellText(cell)));
  lNiggli->setText(QString::fromStdString(NiggliText(cell)));
  if (setting) {
    lSetting->setText(QString::fromStdString(SettingText(*setting)));
    lTransform->setText(QString::fromStdString("Transformation from the cell: " +
                                               TransformText(setting->Transform)));
  } else {
    lSetting->clear();
    lTransform->clear();
  }
  lSetting->setVisible(setting != nullptr);
  lTransform->setVisible(setting != nullptr);
  pnInfo->setFixedHeight(setting ? 2 * InfoBarHeight : InfoBarHeight);
}

// Handlers. Each runs in the guard, so that no exception reaches the event loop.

void TdlgMain::miInfoClick() {
  Guarded([this] {
    // The rows point into the cell index, which the session empties and loads again.
    ClearResultList();
    TCellIndexSession session(FWorkspace);
    if (!session.Open(static_cast<QWidget*>(this))) return;
    {
      TdlgIndexInfo info(this, FWorkspace, session);
      info.exec();
    }
    // The dialog may have removed the records the hits pointed to, and the file
    // they showed with them.
    ClearResultList();
    sbView->setEnabled(false);
    // The session's end lets the index file's lock go.
  });
}

void TdlgMain::miPreferencesClick() {
  Guarded([this] {
    // Step 1: the dialog, owned by this window, with one row per entry in list order.
    TdlgPref dlgPref(this);
    for (const std::string& folder : FWorkspace.SearchFolders)
      TdlgPref::AddRow(dlgPref.lvPaths, folder);
    for (const std::string& file : FWorkspace.IndexFiles) TdlgPref::AddRow(dlgPref.lvFiles, file);
    dlgPref.ShowReadOptions(FWorkspace.ReadOptions);
    // Step 2: the dialog runs modally; how it closes decides what becomes of its rows.
    const bool accepted = dlgPref.exec() == QDialog::Accepted;
    // The reading options are the program's own settings, not cifs.ini's: OK keeps them.
    if (accepted) {
      FWorkspace.ReadOptions = dlgPref.ReadOptions();
      TdlgPref::RememberReadOptions(FWorkspace.ReadOptions);
    }
    // Steps 3 to 5: OK takes the rows over; cifs.ini is written after Cancel too.
    FWorkspace.ClosePreferences(accepted, TdlgPref::Captions(dlgPref.lvPaths),
                                TdlgPref::Captions(dlgPref.lvFiles));
    // Step 6: the dialog is freed as the handler ends.
  });
}

void TdlgMain::miSearchClick() {
  Guarded([this] {
    // Made on first use; a failure to make it (cindex.dat unreadable, say) shows its
    // error, and the next use tries again.
    if (!FSearch) {
      auto dialog = std::make_unique<TdlgSearch>(this);
      // A wait for another process that the user cancelled: the next use tries again.
      if (!dialog->Opened()) return;
      FSearch = std::move(dialog);
      dlgSearch = FSearch.get();
    }
    FSearch->show();
    FSearch->raise();
    FSearch->activateWindow();
  });
}

void TdlgMain::miAboutClick() {
  Guarded([this] {
    TdlgAbout about(this);
    about.exec();
  });
}

void TdlgMain::miExitClick() {
  Guarded([] { QCoreApplication::quit(); });
}

void TdlgMain::bbSearchClick() {
  Guarded([this] {
    TCell query;
    std::size_t badField = 0;
    auto refuse = [this](QLineEdit* field) {
      RefuseField(field, NotANumberText(FieldName(field), field->text().toStdString()),
                  TMsgIcon::Warning);
    };
    switch (ReadCellQuery(CellFields(), cbLattice->currentText().toStdString(), query, &badField)) {
      case TQueryRead::EmptyField: {
        // The box as ever, without an icon; a second line names the first empty field.
        QLineEdit* field = CellEdits()[badField];
        RefuseField(field, std::string(MsgFillAllFields) + "\n" + FieldName(field) + " is empty.",
                    TMsgIcon::None);
        return;
      }
      case TQueryRead::UnknownLattice:
        return;
      case TQueryRead::NotANumber:
        refuse(CellEdits()[badField]);
        return;
      case TQueryRead::Read:
        break;
    }
    // An empty deviation asks for equal cells; any other text must be a number.
    double deviation = 0;
    if (const std::string text = eDev->text().toStdString(); !text.empty()) {
      const std::optional<double> typed = TypedNumber(text);
      if (!typed) {
        refuse(eDev);
        return;
      }
      deviation = *typed;
    }
    RememberQuery();
    // The search empties the cell index, so the rows that point into it go first.
    ClearResultList();
    TCifHits hits;
    TSettingHits added;
    TCell searched = query;
    ReduceAndSearchCells(FWorkspace, query, deviation, hits, static_cast<QWidget*>(this),
                         cbAnySetting->isChecked() ? &added : nullptr, &searched);
    lvList->setUpdatesEnabled(false);
    // The hits of the four tests first, then those found only in another setting.
    FResults->SetQuery(searched, deviation);
    FResults->AddHits(hits);
    FResults->AddSettingHits(added);
    FitNumberColumn();
    ShowHitCount();
    lvList->setUpdatesEnabled(true);
  });
}

void TdlgMain::sbUpdateCellClick() {
  Guarded([this] {
    TCell query;
    if (ReadCellQuery(CellFields(), cbLattice->currentText().toStdString(), query) !=
        TQueryRead::Read)
      return;
    if (ReduceCell(query)) ShowCell(query);
  });
}

void TdlgMain::lvListSelectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
  if (FClearingList) return;
  // The old row is let go before the new one shows, so that the text pane of the
  // old hit is emptied first.
  for (const QModelIndex& index : deselected.indexes())
    if (index.column() == 0) lvListSelectItem(index.row(), false);
  for (const QModelIndex& index : selected.indexes())
    if (index.column() == 0) lvListSelectItem(index.row(), true);
}

void TdlgMain::lvListSelectItem(int row, bool selected) {
  Guarded([this, row, selected] {
    const TCifFile* record = FResults->Record(row);
    if (!record) return;  // a structure hit without a cell record
    if (selected) {
      ShowCell(record->Cell, FResults->Setting(row));
    } else if (!mMemo->document()->isEmpty() || !FShownFile.empty()) {
      // The text pane shows the file of the row that was let go, even a file of one
      // empty line that leaves the pane looking empty.
      mMemo->clear();
      FShownFile.clear();
      sbView->setEnabled(false);
    }
  });
}

void TdlgMain::lvListDblClick(const QModelIndex&) {
  Guarded([this] {
    // Step 1: the XP button is for the file the pane shows, which is about to change.
    sbView->setEnabled(false);
    // Step 2: the record of the selected row; without one there is no file to show.
    const QModelIndexList selected = lvList->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const TCifFile* record = FResults->Record(selected.front().row());
    if (!record) return;  // a structure hit without a cell record
    // Step 3: a member is extracted into the temporary folder, which stays held until
    // its copy has been read, so that another KARVEN process cannot replace it.
    std::optional<TTempFolderHold> hold;
    if (record->Zip) {
      hold.emplace(FWorkspace.ZipShell);
      if (!hold->Held()) return;  // the wait for the folder was cancelled
      FWorkspace.CurrentFile = MemberFile(*record->Zip, record->FileName);
      // The copy shown stays until another is opened: XP and Save As still read it.
      FWorkspace.ZipShell.KeptCopy = FWorkspace.CurrentFile;
    } else {
      FWorkspace.CurrentFile = record->FileName;
    }
    // Step 4: a file gone since it was indexed is reported instead of opened; the
    // second line names the hit (a member with its archive).
    if (!FileExists(FWorkspace.CurrentFile)) {
      ShowError(MsgCannotFindFile + ("\n" + HitFileName(*record)));
      return;
    }
    // Steps 5 and 6: the file's text in the pane and its molecule drawn; a failed read is reported.
    try {
      ShowFile(FWorkspace.CurrentFile);
    } catch (const std::exception&) {
      ShowError(MsgCannotLoadForViewing + ("\n" + HitFileName(*record)));
    }
  });
}

bool IsStructureFileName(const std::string& path) {
  const std::string extension = LowerCase(std::filesystem::path(path).extension().string());
  return extension == ".cif" || extension == ".ins" || extension == ".res" || extension == ".mol";
}

void TdlgMain::OpenFile(const std::string& path) {
  Guarded([this, &path] {
    sbView->setEnabled(false);
    if (!FileExists(path)) {
      ShowError("Cannot find the file " + path + ".");
      return;
    }
    // Absolute, so that XP finds it whatever its folder; the bytes of the name are kept.
    FWorkspace.CurrentFile = std::filesystem::absolute(path).lexically_normal().string();
    try {
      ShowFile(FWorkspace.CurrentFile);
    } catch (const std::exception&) {
      ShowError(MsgCannotLoadForViewing + ("\n" + FWorkspace.CurrentFile));
    }
  });
}

void TdlgMain::ShowFile(const std::string& path) {
  // Step 5.2: the file as it stands, line by line, replacing the pane's text.
  const std::vector<std::string> lines = LoadLines(path);
  QStringList text;
  text.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) text.append(FileLineText(line));
  mMemo->setPlainText(text.join('\n'));
  FShownFile = path;
  // Step 5.3: a file is shown, so it can be handed to XP.
  sbView->setEnabled(true);
  // Steps 5.4 to 5.7: its molecule read, the molecule window shown with its title,
  // and the molecule turned to its mean plane and drawn.
  FOrganiser->ClearMolecules();
  TMolecule& molecule = *FOrganiser->NewMolecule();
  ReadStructureFile(molecule, path, FWorkspace.ReadOptions.ThoroughCif);
  // A hit of an exact structure search shows where it holds the query.
  if (!FHitQuery.Nodes.empty()) {
    const TMatchedAtoms matched = MatchedAtoms(FHitQuery, molecule);
    for (TSAtom* atom : matched.Atoms) atom->Highlighted = true;
    for (TSBond* bond : matched.Bonds) bond->Highlighted = true;
  }
  if (dlgMolDraw) {
    if (!dlgMolDraw->isVisible()) dlgMolDraw->show();
    dlgMolDraw->setWindowTitle(QString::fromStdString("KARVEN: " + molecule.Title));
    dlgMolDraw->SetNotice(molecule.Atoms.empty() ? QString::fromStdString(NoAtomsReason(path))
                                                 : QString());
  }
  OrientToMeanPlane(*FOrganiser, molecule);
  FOrganiser->Draw();
}

void TdlgMain::sbSaveAsClick() {
  Guarded([this] {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, the same on every desktop; it asks before replacing a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    // Names go through PathText and back, so that a name that is not UTF-8 keeps its bytes.
    dialog.selectFile(PathText(ExtractFileName(FWorkspace.CurrentFile)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string path = ExistingPathBytes(dialog.selectedFiles().front());
    // A file shown is saved as it is on disk: the pane's text has lost its line ends
    // and encoding, and lines logged after it are not part of the file.
    SaveFileAtomic(path, FShownFile.empty() ? MemoTextCrLf() : LoadFileBytes(FShownFile));
  });
}

std::string TdlgMain::MemoTextCrLf() const {
  // Every line of the pane ends in CR LF; an empty pane is an empty file.
  const QString text = mMemo->toPlainText();
  if (text.isEmpty()) return {};
  std::string bytes;
  for (const QString& line : text.split('\n')) bytes += line.toStdString() + "\r\n";
  return bytes;
}

void TdlgMain::sbViewClick() {
  Guarded([this] { LaunchXp(FWorkspace.CurrentFile); });
}

}  // namespace karven
