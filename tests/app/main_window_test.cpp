// The main window built offscreen: its layout, and the start-up steps it runs.
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <optional>

#include "app/fixed_font.h"
#include "app/main_window_fixture.h"
#include "app/qt_frontend.h"
#include "app/result_model.h"
#include "platform/files.h"
#include "storage/stream.h"
#include "support/cells.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {
namespace {

// Drives the main window through the fixture and checks what it shows, what it writes to disk and
// what it takes back at the next start. Build() makes the main window and then the drawing window,
// and waits until the main one is exposed, so geometry, visibility and focus can be read straight
// after it. Between two windows of one test, state passes through the temporary home and its
// configuration folder, so the old window is destroyed before the next is built. Boxes land in the
// fixture's recording front end, unless a test puts a TQtFrontEnd in its place to reach the text
// pane.
TEST_F(MainWindowTest, LayoutHasEveryControlWithItsCaption) {
  TdlgMain& main = Build();
  EXPECT_EQ(dlgMain, &main);
  EXPECT_EQ(main.windowTitle(), "KARVEN");
  EXPECT_EQ(main.size(), QSize(709, 433));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The distance is |dx| + |dy| in pixels. QRect::center() rounds to whole pixels, so a centred
  // window may still be one off on each axis, which gives the limit of 2. The frame counts here,
  // while size() above leaves it out.
  EXPECT_LE((main.frameGeometry().center() - screen.center()).manhattanLength(), 2);

  struct TField {
    const char* name;
    const char* caption;
    const char* text;
  };
  // The ampersand marks the shortcut letter and is part of the text compared. With &Search below,
  // the letters are a, b, c, p, t, g, D and S, all different, so none of these shortcuts is
  // ambiguous.
  for (const TField& f :
       {TField{"eA", "Cell &a", ""}, TField{"eB", "Cell &b", ""}, TField{"eC", "Cell &c", ""},
        TField{"eAA", "Cell al&pha", ""}, TField{"eAB", "Cell be&ta", ""},
        TField{"eAC", "Cell &gamma", ""}, TField{"eDev", "&Deviation ", "0.01"}}) {
    SCOPED_TRACE(f.name);
    QLineEdit* field = Find<QLineEdit>(f.name);
    // Find() only records a failure and goes on, so the pointer is checked again here with ASSERT,
    // which leaves the test before a null is dereferenced.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), f.text);
    // The label is looked up through its buddy and not by name: a shortcut letter moves the focus
    // only when the label is tied to its field.
    QLabel* label = LabelOf(field);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), f.caption);
  }
  auto* lattice = Find<QComboBox>("cbLattice");
  ASSERT_NE(lattice, nullptr);
  EXPECT_TRUE(lattice->isEditable());
  QStringList items;
  for (int i = 0; i < lattice->count(); ++i) items << lattice->itemText(i);
  EXPECT_EQ(items, QStringList({"P", "I", "R", "F", "A", "B", "C"}));
  EXPECT_EQ(lattice->currentText(), "P");
  ASSERT_NE(LabelOf(lattice), nullptr);
  EXPECT_EQ(LabelOf(lattice)->text(), "Lattice");
  auto* search = Find<QPushButton>("bbSearch");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->text(), "&Search");
  EXPECT_FALSE(search->icon().isNull());

  struct TButton {
    const char* name;
    const char* hint;
  };
  for (const TButton& b :
       {TButton{"sbSaveAs", "Save File as..."}, TButton{"sbUpdateCell", "Update Cell Information"},
        TButton{"sbView", "Run XP"}}) {
    auto* button = Find<QToolButton>(b.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), b.hint) << b.name;
  }
  EXPECT_EQ(main.sbView->text(), "XP");
  EXPECT_EQ(Find<QLabel>("lFound")->text(), "Cell:");
  EXPECT_EQ(Find<QLabel>("lNiggli")->text(), "Niggli Cell:");
  // Looking up by object name and comparing with the member shows that both lead to the same
  // widget; the name alone could belong to another one.
  EXPECT_EQ(Find<QTableView>("lvList"), main.lvList);
  EXPECT_EQ(Find<QPlainTextEdit>("mMemo"), main.mMemo);

  // The menu: five commands in one row, none with a submenu.
  auto* menu = Find<QMenuBar>("mMenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(main.menuBar(), menu);
  QStringList captions, names;
  for (QAction* action : menu->actions()) {
    captions << action->text();
    names << action->objectName();
    EXPECT_EQ(action->menu(), nullptr);
  }
  EXPECT_EQ(captions, QStringList({"Tools...", "Preferences...", "Search...", "About...", "Exit"}));
  EXPECT_EQ(names, QStringList({"miInfo", "miPreferences", "miSearch", "miAbout", "miExit"}));

  // focusWidget() gives the child that would have the focus within this window, so the check holds
  // even when the offscreen window is not the active one.
  EXPECT_EQ(main.focusWidget(), main.eA);
}

TEST_F(MainWindowTest, PanelsListAndTextPaneHaveTheirSizesAndBehaviour) {
  TdlgMain& main = Build();
  EXPECT_EQ(Find<QWidget>("pnUpper")->height(), 137);
  EXPECT_EQ(Find<QWidget>("pnQuery")->width(), 320);
  EXPECT_EQ(Find<QWidget>("pnInfo")->height(), 30);
  auto* splitter = Find<QSplitter>("spUpper");
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->orientation(), Qt::Vertical);
  EXPECT_EQ(splitter->handleWidth(), 3);
  EXPECT_EQ(splitter->widget(0), Find<QWidget>("pnUpper"));
  // Every query control fits the panel.
  for (QWidget* control : {static_cast<QWidget*>(main.eA), static_cast<QWidget*>(main.eAC),
                           static_cast<QWidget*>(main.eDev), static_cast<QWidget*>(main.cbLattice),
                           static_cast<QWidget*>(main.bbSearch)})
    EXPECT_LE(control->geometry().bottom(), 137) << control->objectName().toStdString();
  // The window grows into the text pane, not the upper panel.
  main.resize(900, 600);
  // A resize can leave layout work in the event queue; it has to run before the height is read, or
  // the old layout would be measured.
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QWidget>("pnUpper")->height(), 137);

  QTableView* list = main.lvList;
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(list->verticalHeader()->isVisible());
  QStringList captions;
  for (int column = 0; column < list->model()->columnCount(); ++column)
    captions.append(list->model()->headerData(column, Qt::Horizontal).toString());
  // Joining the captions checks their number, order and spelling in one comparison. There are 13
  // columns, counted from 0, so File Name is 1, Volume is 10 and Archive is 12.
  EXPECT_EQ(captions.join('|').toStdString(),
            "#|File Name|Setting|a|b|c|\u03b1|\u03b2|\u03b3|Lattice|Volume|Date|Archive");
  EXPECT_EQ(list->columnWidth(0), 30);
  // Every column can be resized; the name and archive columns are the widest, and the
  // list scrolls sideways to the columns after them.
  QHeaderView* header = list->horizontalHeader();
  for (int column = 0; column < header->count(); ++column)
    EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive) << column;
  // Column 0 has its fixed starting width checked above and column 1 is the one compared against,
  // so the loop starts at 2. It stops before the archive column, which may be as wide as the name.
  for (int column = 2; column < TResultModel::ColArchive; ++column)
    EXPECT_LT(list->columnWidth(column), list->columnWidth(1)) << column;
  EXPECT_TRUE(list->isSortingEnabled());
  // The selected row must keep its colour when another window is active; many styles grey the
  // highlight then, which makes the selection hard to see.
  const QPalette palette = list->palette();
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::Highlight));

  QPlainTextEdit* memo = main.mMemo;
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // pixelSize() is -1 for a font set in points, so this also requires that the size was given in
  // pixels.
  EXPECT_EQ(memo->font().pixelSize(), 11);
  EXPECT_EQ(memo->font(), FixedPitchFont(11));
}

// Whatever fonts the machine has: when any family is fixed-pitch, the pane's font is.
TEST_F(MainWindowTest, TheTextPaneGetsAFixedPitchFontWhereverOneIsInstalled) {
  bool anyFixed = false;
  for (const QString& family : QFontDatabase::families())
    anyFixed = anyFixed || QFontDatabase::isFixedPitch(family);
  const QFont chosen = FixedPitchFont(11);
  if (anyFixed) {
    // QFont only repeats what was asked for; QFontInfo tells which font the system really matched,
    // and that one has to be fixed-pitch. On a machine with no such family nothing can be
    // required, so only the size is checked.
    EXPECT_TRUE(QFontInfo(chosen).fixedPitch()) << chosen.family().toStdString();
  }
  EXPECT_EQ(chosen.pixelSize(), 11);
}

TEST_F(MainWindowTest, XpButtonShowsOnlyWhenSxtlIsSetAndStaysDisabled) {
  struct TCase {
    const char* sxtl;  // nullptr: unset
    bool visible;
  };
  // A variable that is set but empty counts as unset: the button stays hidden in the first two
  // cases.
  for (const TCase& c : {TCase{nullptr, false}, TCase{"", false}, TCase{"/opt/xp/bin/xp", true}}) {
    SCOPED_TRACE(c.sxtl == nullptr ? "unset" : c.sxtl);
    // Set before Build(), since the button is checked as the start leaves it.
    env.Set("SXTL", c.sxtl);
    TdlgMain& main = Build();
    // isVisible() is true only when every parent is visible too, so this relies on Build() having
    // shown the window.
    EXPECT_EQ(main.sbView->isVisible(), c.visible);
    EXPECT_FALSE(main.sbView->isEnabled());
    // Build() assigns to the same pointer, which would construct the new window before destroying
    // the old one. Resetting first keeps two main windows from living at once.
    window.reset();
  }
}

TEST_F(MainWindowTest, StartWritesProgramFolderAndVersionToTheSettingsStore) {
  TdlgMain& main = Build();
  QSettings settings("Vardo", "KARVEN");
  // Proves that the store lies in the temporary home; otherwise the values below could come from
  // the settings of the user running the test.
  EXPECT_TRUE(settings.fileName().startsWith(QString::fromStdString(env.Root())))
      << settings.fileName().toStdString();
  EXPECT_EQ(settings.value("PATH").toString(), QCoreApplication::applicationDirPath());
  // The stored folder has no slash at its end, while ProgramFolder has one, ready for a file name
  // to be appended.
  EXPECT_EQ(settings.value("PATH").toString().toStdString() + "/", main.Workspace().ProgramFolder);
  // The version is stored as raw bytes, eight of them, and not as text, so it is compared byte for
  // byte.
  EXPECT_EQ(settings.value("VERSION").toByteArray(), QByteArray::fromHex("CDCCCCCCCCCCF43F"));
}

TEST_F(MainWindowTest, StartReadsCifsIniAsItsHeaderSays) {
  const std::string valid = test::SettingsFileBytes("CifsIni", {"/data/a.dat"}, {"/data/cifs"}) +
                            std::string("\x07tail", 5);  // bytes beyond the lists are kept
  struct TCase {
    const char* name;
    std::optional<std::string> file;
    std::vector<std::string> indexFiles;  // "@" stands for the index path
    std::vector<std::string> searchFolders;
  };
  // Three outcomes: a valid file gives its own lists with the index path added at the end; a
  // header that differs only in case leaves both lists empty, without even the index path; a
  // missing file gives the index path alone.
  const TCase cases[] = {
      {"valid", valid, {"/data/a.dat", "@"}, {"/data/cifs"}},
      {"header in other case",
       test::SettingsFileBytes("cifsini", {"/data/a.dat"}, {"/data/cifs"}),
       {},
       {}},
      {"missing", std::nullopt, {"@"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one temporary home, so the file of the case before is removed first;
    // "missing" would otherwise find it.
    const std::string path = env.Home() + "cifs.ini";
    ::unlink(path.c_str());
    struct stat before {};
    if (c.file) {
      test::WriteFile(path, *c.file);
      ::stat(path.c_str(), &before);
    }
    TdlgMain& main = Build();
    std::vector<std::string> indexFiles = c.indexFiles;
    // The index path is known only once the window has set up its workspace, so the placeholder is
    // filled in after Build().
    for (std::string& file : indexFiles)
      if (file == "@") file = main.Workspace().IndexPath;
    EXPECT_EQ(main.Workspace().IndexFiles, indexFiles);
    EXPECT_EQ(main.Workspace().SearchFolders, c.searchFolders);
    // The window is still open at this point, so a rewrite seen here was made by the start and not
    // by closing.
    if (c.file) {
      // Saved back unchanged (a new file, since saving replaces it), or left alone.
      EXPECT_EQ(test::ReadFile(path), *c.file);
      struct stat after {};
      ::stat(path.c_str(), &after);
      // Equal contents cannot tell a rewrite from no write at all, but the inode can: it changes
      // for "valid" and stays for the header in other case.
      EXPECT_EQ(after.st_ino != before.st_ino, c.name == std::string("valid"));
    } else {
      // Starting without the file must not create one.
      EXPECT_FALSE(FileExists(path));
    }
    EXPECT_TRUE(frontEnd.Messages.empty());
    window.reset();
  }
}

TEST_F(MainWindowTest, QtFrontEndLogsIntoTheTextPane) {
  // Stands behind FrontEnd() in place of the recorder for this test. It is declared here so that
  // it outlives the window, and the call made after window.reset() still reaches it.
  TQtFrontEnd qtFrontEnd;
  TdlgMain& main = Build();
  FrontEnd().AddToMemo("first line");
  FrontEnd().AddToMemo("second line");
  EXPECT_EQ(main.mMemo->toPlainText(), "first line\nsecond line");
  FrontEnd().ClearMemo();
  EXPECT_EQ(main.mMemo->toPlainText(), "");
  FrontEnd().AddLinesToMemo({"a", "b", "c"});  // the lines an update gathers
  main.AddToMemo("d");
  // Each line is a block of its own, including those passed in one call: 3 + 1 = 4. A cleared pane
  // still holds one empty block, which the first line must fill, or there would be 5.
  EXPECT_EQ(main.mMemo->blockCount(), 4);
  EXPECT_EQ(main.mMemo->toPlainText(), "a\nb\nc\nd");
  // Closing the window has to drop both the front end's link to the pane and dlgMain; either would
  // otherwise point to freed memory.
  window.reset();
  FrontEnd().AddToMemo("after the window");  // goes nowhere, and safely
  EXPECT_EQ(dlgMain, nullptr);
}

// A settings file this user may not read (a folder there counts as missing). The child
// runs the test again from the start, so that no window of this process is forked.
TEST_F(MainWindowTest, SettingsFileThatCannotBeReadEscapesConstruction) {
  test::WriteFile(env.Home() + "cifs.ini", "CifsIni");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto construct = [&] {
    // Permission bits do not stop root from reading, so mode 0 has an effect only once the
    // privileges are gone.
    test::BecomeUnprivileged(env.Root());
    ::chmod((env.Home() + "cifs.ini").c_str(), 0);
    TQtFrontEnd qtFrontEnd;
    bool threw = false;
    try {
      TdlgMain main;
    } catch (...) {
      threw = true;
    }
    // When a constructor throws, the destructor of that object does not run. Anything it had
    // already registered, dlgMain and the memo target here, must therefore be cleared on the way
    // out.
    return threw && dlgMain == nullptr && qtFrontEnd.MemoTarget() == nullptr;
  };
  // The child reports through its exit code, 0 only when all three conditions hold. _Exit ends it
  // at once, without running static destructors or exit handlers.
  EXPECT_EXIT(std::_Exit(construct() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The result columns as the user leaves them, widths, order and sort, are there at
// the next start, in the program's own settings.
TEST_F(MainWindowTest, TheResultColumnsAreAsTheUserLeftThemAtTheNextStart) {
  Build();
  QHeaderView* header = window->lvList->horizontalHeader();
  const int defaultWidth = header->sectionSize(TResultModel::ColFileName);
  // The width must differ from the default, or a start that restored nothing would pass as well.
  header->resizeSection(TResultModel::ColFileName, defaultWidth + 57);
  // moveSection() takes positions on screen, not column numbers, hence visualIndex(). Volume goes
  // from place 10 to 2, and the columns from Setting on shift one to the right.
  header->moveSection(header->visualIndex(TResultModel::ColVolume), 2);
  window->lvList->sortByColumn(TResultModel::ColVolume, Qt::DescendingOrder);
  // The drawing window goes before the main one, as the fixture asks. With both gone, the second
  // start has only the stored settings to go by.
  molDraw.reset();
  window.reset();
  EXPECT_TRUE(FileExists(env.Root() + "config/Vardo/KARVEN.conf"));

  Build();
  header = window->lvList->horizontalHeader();
  EXPECT_EQ(header->sectionSize(TResultModel::ColFileName), defaultWidth + 57);
  EXPECT_EQ(header->visualIndex(TResultModel::ColVolume), 2);
  EXPECT_EQ(header->sortIndicatorSection(), TResultModel::ColVolume);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The rows of the next search come in that order.
  TCifIndex& index = window->Workspace().CellIndex;
  TCifHits hits;
  // With the other edges 10 and right angles the volumes are 900, 1100 and 1000. Sorted downwards
  // the rows are x11, x10, x9, while unsorted rows would begin with x9, so the checks on rows 0
  // and 2 tell the two apart.
  for (double edge : {9.0, 11.0, 10.0})
    hits.push_back(&test::AddRecord(index, nullptr, "/x" + std::to_string(int(edge)) + ".cif",
                                    test::MakeCell(edge, 10, 10, 90, 90, 90)));
  window->Results().AddHits(hits);
  EXPECT_EQ(window->Results().FileName(0), "/x11.cif");
  EXPECT_EQ(window->Results().FileName(2), "/x9.cif");
}

// Where the user left the windows and what was searched last come back at the next
// start: both windows' geometry, the splitter, the cell query with its lattice and
// deviation.
TEST_F(MainWindowTest, WindowsSplitterAndTheLastCellQueryAreAsLeftAtTheNextStart) {
  Build();
  window->setGeometry(37, 41, 640, 410);
  auto* splitter = Find<QSplitter>("spUpper");
  splitter->setSizes({190, 200});
  // The splitter may adjust the sizes asked for to the room it has, so the sizes it settled on are
  // read back and compared later.
  const QList<int> sizes = splitter->sizes();
  molDraw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(molDraw.get()));
  molDraw->setGeometry(300, 120, 333, 222);
  const char* names[] = {"eA", "eB", "eC", "eAA", "eAB", "eAC"};
  // The first value has a decimal comma on purpose: the query must come back as it was typed, not
  // as a number formatted anew.
  const char* values[] = {"9,7397", "8.9174", "5.2503", "90", "105.866", "90"};
  for (int k = 0; k < 6; ++k) Find<QLineEdit>(names[k])->setText(values[k]);
  // Typed in lower case; after the restart the box shows the capital "C" of its list.
  window->cbLattice->setEditText("c");
  window->eDev->setText("0.02");
  QTest::mouseClick(window->bbSearch, Qt::LeftButton);
  // Typed but not searched: the query searched is the one remembered.
  window->eA->setText("11");
  const QRect mainGeometry = window->geometry(), molGeometry = molDraw->geometry();
  molDraw.reset();
  window.reset();

  // The search above may have recorded boxes of its own; clearing them makes the later check speak
  // of the second start alone.
  frontEnd.Messages.clear();
  Build();
  EXPECT_EQ(window->geometry(), mainGeometry);
  EXPECT_EQ(Find<QSplitter>("spUpper")->sizes(), sizes);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Find<QLineEdit>(names[k])->text(), values[k]) << names[k];
  EXPECT_EQ(window->cbLattice->currentText(), "C");
  EXPECT_EQ(window->eDev->text(), "0.02");
  // The cell labels wait for the user, and no box showed at the start.
  EXPECT_EQ(window->lFound->text(), "Cell:");
  EXPECT_TRUE(frontEnd.Messages.empty());
  // The drawing window was open when the program closed, yet it starts hidden; its geometry is
  // compared only after it has been shown again.
  EXPECT_FALSE(molDraw->isVisible());
  molDraw->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(molDraw.get()));
  EXPECT_EQ(molDraw->geometry(), molGeometry);
}

}  // namespace
}  // namespace karven
