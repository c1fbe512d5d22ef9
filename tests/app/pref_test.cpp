// The Preferences dialog opened from the main menu, driven as a user drives it: the
// two lists, the folder and file choosers, Remove, OK and Cancel, and cifs.ini after.
#include "app/pref.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window_fixture.h"
#include "app/path_text.h"
#include "gui_test_support.h"
#include "platform/files.h"
#include "support/temp_env.h"
#include "workspace/workspace.h"

namespace karven {
namespace {

namespace fs = std::filesystem;

using test::TShownBox;
using TStrings = std::vector<std::string>;

// Fixture for tests that write cifs.ini with WriteSettings(), call Build() for the main window,
// then drive one or more openings of the dialog through RunPreferences(). Build() comes after the
// settings because the dialog shows the lists the workspace took in at the start. Results are
// checked twice where it matters: in the running window's Workspace(), and on disk through
// SavedLists().
class PrefTest : public MainWindowTest {
 protected:
  // Opens "Preferences..." from the main menu, runs `act` on the dialog, then presses
  // `close` (bbOk or bbCancel) unless the dialog has closed already.
  void RunPreferences(QPushButton* TdlgPref::*close, const std::function<void(TdlgPref&)>& act) {
    // Guards against a silent pass: if no dialog came up, the callback and every expectation in
    // `act` would be skipped, and only the check of this flag after the trigger would fail.
    bool shown = false;
    // The callback has to be in place before trigger(), which runs the modal dialog and comes back
    // only once that dialog has closed. Nothing after the trigger could reach the open dialog.
    test::WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<TdlgPref*>(modal);
      if (dialog == nullptr) {
        ADD_FAILURE() << "another window showed: " << modal->objectName().toStdString();
        // A wrong dialog is closed as well as reported, since trigger() would otherwise stay in
        // its modal loop and the test would hang instead of failing.
        if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
        return;
      }
      shown = true;
      act(*dialog);
      // A failed ASSERT inside `act` returns from that lambda alone, so control still gets here
      // and the dialog is closed in that case too.
      if (dialog->isVisible()) QTest::mouseClick(dialog->*close, Qt::LeftButton);
    });
    window->miPreferences->trigger();
    EXPECT_TRUE(shown);
    // The dialog was freed when the command ended.
    EXPECT_EQ(window->findChild<TdlgPref*>(), nullptr);
  }

  // Clicks `add` and, in the chooser it opens, picks `path`; without a path, Cancel.
  static void Choose(QPushButton* add, const std::optional<std::string>& path) {
    // Called from inside `act`, so this waits for a second modal window on top of the Preferences
    // dialog. As there, it is set up before the click that opens the window. `path` is captured by
    // copy, so the callback does not depend on the lifetime of the caller's argument.
    test::WhenModalShows([path](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      if (chooser == nullptr) {
        ADD_FAILURE() << "no chooser showed";
        if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
        return;
      }
      // The steps below need Qt's own chooser: a native one has no Qt child widgets such as
      // fileNameEdit to work on.
      EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
      // fromStdString() decodes UTF-8, so a path given to Choose() has to be valid UTF-8. Names
      // with other bytes reach the lists through WriteSettings() instead.
      const QString text = QString::fromStdString(path.value_or(""));
      // A path the chooser cannot find would open its own box and wait for ever.
      if (!path || !QFileInfo::exists(text)) {
        // Two cases end here. A nullopt is a planned Cancel and passes; a path that does not exist
        // fails the test but still closes the chooser. The message reads *path only when the
        // expectation fails, which is when there is a value to read.
        EXPECT_FALSE(path.has_value()) << *path << " does not exist";
        chooser->reject();
        return;
      }
      // A folder is chosen by going into it and accepting there, a file by selecting its name, so
      // the chooser's own mode decides which way to take.
      if (chooser->fileMode() == QFileDialog::Directory) {
        chooser->setDirectory(text);
      } else {
        // selectFile() drops the list's old selection, which would win over the name
        // field, but leaves the field alone while it has the focus, as it has when the
        // dialog is opened again.
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        if (name != nullptr) name->clearFocus();
        chooser->selectFile(text);
      }
      // accept() as the chooser's Open button calls it.
      static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(add, Qt::LeftButton);
  }

  // Gives column 0 from top to bottom as UTF-8. For a name with bytes that are not UTF-8 this is
  // the shown text and not the original bytes; such rows have to be compared through PathBytes().
  // Every row needs an item, as item() returns null for an empty cell.
  static TStrings Rows(const QTableWidget* list) {
    TStrings rows;
    for (int row = 0; row < list->rowCount(); ++row)
      rows.push_back(list->item(row, 0)->text().toStdString());
    return rows;
  }

  // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to the
  // table, whose origin differs by the header. `row` counts from 0 and must be scrolled into view.
  // With ControlModifier, a click on the selected row deselects it.
  static void ClickRow(QTableWidget* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
  }

  void WriteSettings(const TStrings& indexFiles, const TStrings& searchFolders) {
    test::WriteFile(env.Home() + "cifs.ini",
                    test::SettingsFileBytes("CifsIni", indexFiles, searchFolders));
  }

  // The two lists as a fresh start would read them from cifs.ini.
  static std::pair<TStrings, TStrings> SavedLists() {
    // A separate workspace reads the file, so the result shows what is on disk and not what the
    // open window holds in memory. A file that is missing or cannot be read fails the expectation.
    // The pair has the index files first, then the search folders.
    TWorkspace workspace;
    EXPECT_EQ(workspace.ReadSettings(false), TSettingsRead::Read);
    return {workspace.IndexFiles, workspace.SearchFolders};
  }

  // A folder under the test's root, made on the way.
  std::string MakeFolder(const std::string& name) {
    fs::create_directories(env.Root() + name);
    return env.Root() + name;
  }

  // Asked of a new workspace instead of being spelled out, so the expected lists follow whatever
  // path the program itself sets up.
  std::string IndexPath() const { return TWorkspace().IndexPath; }
};

TEST_F(PrefTest, DialogShowsTheWorkspaceListsWithItsControlsInTheirFirstState) {
  // The file names two index files, yet the dialog lists three: the workspace's own index path is
  // appended when the file lacks it. The search folders get no such addition and appear in file
  // order.
  WriteSettings({"/data/a.dat", "/data/b.dat"}, {"/data/cifs", "/data/Zips"});
  TdlgMain& main = Build();
  RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
    EXPECT_EQ(pref.windowTitle(), "Preferences...");
    EXPECT_TRUE(pref.isModal());
    EXPECT_EQ(pref.parentWidget(), &main);
    EXPECT_EQ(Rows(pref.lvPaths), (TStrings{"/data/cifs", "/data/Zips"}));
    EXPECT_EQ(Rows(pref.lvFiles), (TStrings{"/data/a.dat", "/data/b.dat", IndexPath()}));

    struct TList {
      QTableWidget* list;
      const char* name;
      const char* column;
    };
    for (const TList& l : {TList{pref.lvPaths, "lvPaths", "Search/Update Paths"},
                           TList{pref.lvFiles, "lvFiles", "Index Files"}}) {
      SCOPED_TRACE(l.name);
      EXPECT_EQ(l.list->objectName(), l.name);
      EXPECT_TRUE(l.list->isVisible());
      // An ASSERT, because horizontalHeaderItem(0) and item(0, 0) below would be null in a table
      // without columns.
      ASSERT_EQ(l.list->columnCount(), 1);
      EXPECT_EQ(l.list->horizontalHeaderItem(0)->text(), l.column);
      EXPECT_TRUE(l.list->horizontalHeader()->isVisible());
      EXPECT_FALSE(l.list->verticalHeader()->isVisible());
      EXPECT_EQ(l.list->columnWidth(0), l.list->viewport()->width());
      EXPECT_TRUE(l.list->showGrid());
      EXPECT_EQ(l.list->selectionBehavior(), QAbstractItemView::SelectRows);
      EXPECT_EQ(l.list->selectionMode(), QAbstractItemView::SingleSelection);
      EXPECT_EQ(l.list->editTriggers(), QAbstractItemView::NoEditTriggers);
      EXPECT_FALSE(l.list->item(0, 0)->flags() & Qt::ItemIsEditable);
      const QPalette palette = l.list->palette();
      // With equal colours a selected row looks the same when the focus is elsewhere, so the user
      // can still see which row Remove would take.
      EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
                palette.color(QPalette::Active, QPalette::Highlight));
    }

    struct TButton {
      QPushButton* button;
      const char* name;
      const char* caption;
      bool enabled;
    };
    // Both Remove buttons begin disabled because no row is selected when the dialog opens.
    for (const TButton& b : {TButton{pref.bbAdd, "bbAdd", "Add...", true},
                             TButton{pref.bbRemove, "bbRemove", "Remove", false},
                             TButton{pref.bbAddF, "bbAddF", "Add...", true},
                             TButton{pref.bbRemoveF, "bbRemoveF", "Remove", false},
                             TButton{pref.bbOk, "bbOk", "OK", true},
                             TButton{pref.bbCancel, "bbCancel", "Cancel", true}}) {
      SCOPED_TRACE(b.name);
      EXPECT_EQ(b.button->objectName(), b.name);
      EXPECT_EQ(b.button->text(), b.caption);
      EXPECT_EQ(b.button->isEnabled(), b.enabled);
      // geometry() is relative to the button's parent, which may be a panel inside the dialog.
      // Adding the panel's position gives dialog coordinates: a button at (5, 5) in a panel at
      // (10, 200) is tested at (15, 205).
      EXPECT_TRUE(pref.rect().contains(
          b.button->geometry().translated(b.button->parentWidget()->mapTo(&pref, QPoint(0, 0)))));
    }
    EXPECT_TRUE(pref.bbOk->isDefault());

    EXPECT_EQ(pref.dlgOpen->objectName(), "dlgOpen");
    EXPECT_EQ(pref.dlgOpen->nameFilters(), QStringList({"Index Files (*.dat)", "All Files (*)"}));
    EXPECT_EQ(pref.dlgOpen->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(pref.dlgOpen->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(pref.dlgOpen->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(pref.dlgOpen->isSizeGripEnabled());
  });
}

TEST_F(PrefTest, AddingAFolderListsItAsChosenUnlessItIsListedAlready) {
  const std::string data = MakeFolder("Data");
  const std::string lower = MakeFolder("data");  // another folder on a case-sensitive disk
  fs::create_directory_symlink(data, env.Root() + "link");
  WriteSettings({}, {data});
  Build();
  struct TCase {
    const char* name;
    std::optional<std::string> chosen;  // nullopt: the chooser is cancelled
    TStrings rows;                      // lvPaths afterwards
    bool duplicate;
  };
  // All cases run in one dialog, so their order matters and each `rows` includes what earlier
  // cases added. Folders are compared as chosen: "link" leads to `data` but is a new entry, and
  // only choosing "link" a second time is a duplicate.
  const TCase cases[] = {
      {"same folder", data, {data}, true},
      {"chooser cancelled", std::nullopt, {data}, false},
      {"other letter case", lower, {data, lower}, false},
      {"through a link, not expanded",
       env.Root() + "link",
       {data, lower, env.Root() + "link"},
       false},
      {"the link again", env.Root() + "link", {data, lower, env.Root() + "link"}, true},
  };
  RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.name);
      // Messages pile up over the cases; clearing them makes the count of one below stand for this
      // choice alone.
      frontEnd.Messages.clear();
      Choose(pref.bbAdd, c.chosen);
      EXPECT_EQ(Rows(pref.lvPaths), c.rows);
      if (c.duplicate) {
        ASSERT_EQ(frontEnd.Messages.size(), 1u);
        EXPECT_EQ(frontEnd.Messages[0].Text, "The path is already in the list.");
        EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
        EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Warning);
        EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::Ok);
      } else {
        EXPECT_TRUE(frontEnd.Messages.empty());
      }
    }
    // The file list is not touched by the folders' button.
    EXPECT_EQ(Rows(pref.lvFiles), TStrings{IndexPath()});
  });
}

TEST_F(PrefTest, AddingAnIndexFileListsItsKeySoThatEveryPathToItIsOneFile) {
  // The folder is put in key form first, because the dialog lists index files by key. The expected
  // rows then match even if the temporary root is itself reached through a link.
  const std::string folder = PathKey(MakeFolder("idx")) + "/";
  for (const char* name : {"a.dat", "A.dat", "b.dat", "notes.txt"})
    test::WriteFile(folder + name, "");
  fs::create_directory_symlink(folder, env.Root() + "link");
  fs::create_symlink(folder + "a.dat", folder + "alias.dat");
  const std::string viaLink = env.Root() + "link/";
  WriteSettings({folder + "a.dat"}, {});
  Build();
  const std::string index = IndexPath();
  struct TCase {
    const char* name;
    std::optional<std::string> chosen;  // nullopt: the dialog is cancelled
    TStrings rows;                      // lvFiles afterwards
    bool duplicate;
  };
  // The cases build on each other in one dialog. The index path stands second because it was
  // appended at the start, before anything was chosen. b.dat picked through the link is listed as
  // folder + "b.dat", which is why picking it directly in the last case counts as a duplicate.
  const TCase cases[] = {
      {"through a linked folder", viaLink + "a.dat", {folder + "a.dat", index}, true},
      {"through a linked file", folder + "alias.dat", {folder + "a.dat", index}, true},
      {"dialog cancelled", std::nullopt, {folder + "a.dat", index}, false},
      {"new file through the link",
       viaLink + "b.dat",
       {folder + "a.dat", index, folder + "b.dat"},
       false},
      {"other letter case",
       folder + "A.dat",
       {folder + "a.dat", index, folder + "b.dat", folder + "A.dat"},
       false},
      {"any extension",
       folder + "notes.txt",
       {folder + "a.dat", index, folder + "b.dat", folder + "A.dat", folder + "notes.txt"},
       false},
      {"same file directly",
       folder + "b.dat",
       {folder + "a.dat", index, folder + "b.dat", folder + "A.dat", folder + "notes.txt"},
       true},
  };
  RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.name);
      frontEnd.Messages.clear();
      // The chooser starts on "Index Files (*.dat)", which does not match notes.txt. The dialog
      // keeps one dlgOpen, so the wider filter is set on the same object that the button opens.
      if (std::string(c.name) == "any extension") pref.dlgOpen->selectNameFilter("All Files (*)");
      Choose(pref.bbAddF, c.chosen);
      EXPECT_EQ(Rows(pref.lvFiles), c.rows);
      if (c.duplicate) {
        ASSERT_EQ(frontEnd.Messages.size(), 1u);
        EXPECT_EQ(frontEnd.Messages[0].Text, "The file is already in the list.");
        EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
        EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Warning);
      } else {
        EXPECT_TRUE(frontEnd.Messages.empty());
      }
    }
    EXPECT_TRUE(Rows(pref.lvPaths).empty());
  });
}

TEST_F(PrefTest, RemoveFollowsTheSelectionAndDeletesTheSelectedRow) {
  WriteSettings({"/data/a.dat", "/data/b.dat"}, {"/data/one", "/data/two", "/data/three"});
  Build();
  struct TCase {
    const char* name;
    // Pointers to members, not to widgets: each case opens a new dialog, and its widgets do not
    // exist yet when the table is built.
    QTableWidget* TdlgPref::*list;
    QPushButton* TdlgPref::*remove;
    QPushButton* TdlgPref::*otherRemove;
    TStrings afterRemovingRow1;
  };
  const TCase cases[] = {
      {"search folders",
       &TdlgPref::lvPaths,
       &TdlgPref::bbRemove,
       &TdlgPref::bbRemoveF,
       {"/data/one", "/data/three"}},
      {"index files",
       &TdlgPref::lvFiles,
       &TdlgPref::bbRemoveF,
       &TdlgPref::bbRemove,
       {"/data/a.dat", IndexPath()}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
      QTableWidget* list = pref.*c.list;
      QPushButton* remove = pref.*c.remove;
      ClickRow(list, 1);
      EXPECT_TRUE(remove->isEnabled());
      // Each Remove button follows its own list, so a selection in one list must leave the other
      // list's button disabled.
      EXPECT_FALSE((pref.*c.otherRemove)->isEnabled());
      // Deselecting the row disables the button again; selecting brings it back.
      ClickRow(list, 1, Qt::ControlModifier);
      EXPECT_FALSE(remove->isEnabled());
      ClickRow(list, 1);
      // A click on a disabled button does nothing, so going on from here would only produce
      // misleading failures about the rows.
      ASSERT_TRUE(remove->isEnabled());

      QTest::mouseClick(remove, Qt::LeftButton);
      EXPECT_EQ(Rows(list), c.afterRemovingRow1);
      // The row went with its selection: nothing is left to remove.
      EXPECT_FALSE(list->selectionModel()->hasSelection());
      EXPECT_FALSE(remove->isEnabled());
      const int rows = list->rowCount();
      remove->click();  // a click that reaches a disabled button removes nothing
      EXPECT_EQ(list->rowCount(), rows);

      // Focus elsewhere keeps the selected row shown as selected.
      ClickRow(list, 0);
      pref.bbCancel->setFocus();
      EXPECT_TRUE(list->selectionModel()->isRowSelected(0, QModelIndex()));
      EXPECT_TRUE(remove->isEnabled());
    });
  }
}

TEST_F(PrefTest, RemovingTheIndexPathThenOkPutsItBackAtTheEnd) {
  const std::string index = IndexPath();
  WriteSettings({"/data/a.dat", index, "/data/b.dat"}, {"/data/cifs"});
  TdlgMain& main = Build();
  RunPreferences(&TdlgPref::bbOk, [&](TdlgPref& pref) {
    ASSERT_EQ(Rows(pref.lvFiles), (TStrings{"/data/a.dat", index, "/data/b.dat"}));
    ClickRow(pref.lvFiles, 1);
    QTest::mouseClick(pref.bbRemoveF, Qt::LeftButton);
    EXPECT_EQ(Rows(pref.lvFiles), (TStrings{"/data/a.dat", "/data/b.dat"}));
  });
  // The file starts as a.dat, index, b.dat. Removing row 1 leaves a.dat, b.dat, and OK appends the
  // missing index path, so it moves from the middle to the end. Memory and disk must agree on that
  // order.
  const TStrings expected{"/data/a.dat", "/data/b.dat", index};
  EXPECT_EQ(main.Workspace().IndexFiles, expected);
  EXPECT_EQ(SavedLists(), std::make_pair(expected, TStrings{"/data/cifs"}));
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(PrefTest, OkKeepsNamesThatAreNotUtf8ByteForByte) {
  // Entries as `karven-cli config` writes them from a Latin-1 terminal.
  const TStrings files = {"/data/b\xe9ton.dat", IndexPath()};
  // The space after \xfe also ends the escape: written as "\xfeb", the b would be taken as a
  // further hex digit.
  const TStrings folders = {"/data/a\xff\xfe b", "/data/plain"};
  WriteSettings(files, folders);
  Build();
  RunPreferences(&TdlgPref::bbOk, [&](TdlgPref& pref) {
    // The rows show each byte that is not UTF-8 as a character of its own, which
    // gives the byte back.
    EXPECT_EQ(PathBytes(pref.lvPaths->item(0, 0)->text()), folders[0]);
    EXPECT_EQ(PathBytes(pref.lvFiles->item(0, 0)->text()), files[0]);
    // Removing the plain folder makes OK save a changed list, so the odd bytes must survive a real
    // rewrite; a file left untouched would fail the check below.
    ClickRow(pref.lvPaths, 1);
    QTest::mouseClick(pref.bbRemove, Qt::LeftButton);
  });
  EXPECT_EQ(SavedLists(), std::make_pair(files, TStrings{folders[0]}));
}

TEST_F(PrefTest, CancelKeepsTheListsAndStillWritesCifsIni) {
  const std::string index = IndexPath();
  const std::string added = MakeFolder("added");
  test::WriteFile(env.Root() + "extra.dat", "");
  struct TCase {
    const char* name;
    std::optional<std::pair<TStrings, TStrings>> settings;  // cifs.ini at start; nullopt: none
    TStrings indexFiles, searchFolders;                     // the lists all along
  };
  // Cancel drops the edits but writes the workspace's lists, which already include the appended
  // index path. So the first case ends with a new file holding just that path, and the second with
  // a.dat followed by it.
  const TCase cases[] = {
      {"first start, no cifs.ini", std::nullopt, {index}, {}},
      {"lists without the index path",
       std::make_pair(TStrings{"/data/a.dat"}, TStrings{"/data/one", "/data/two"}),
       {"/data/a.dat", index},
       {"/data/one", "/data/two"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settingsPath = env.Home() + "cifs.ini";
    fs::remove(settingsPath);
    if (c.settings) WriteSettings(c.settings->first, c.settings->second);
    TdlgMain& main = Build();
    RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
      Choose(pref.bbAdd, added);
      Choose(pref.bbAddF, env.Root() + "extra.dat");
      ClickRow(pref.lvFiles, 0);
      QTest::mouseClick(pref.bbRemoveF, Qt::LeftButton);
      // Shows that the edits did take effect in the dialog before Cancel dropped them: 0 + 1 = 1
      // folder in the first case, 2 + 1 = 3 in the second.
      EXPECT_EQ(pref.lvPaths->rowCount(), static_cast<int>(c.searchFolders.size()) + 1);
    });
    EXPECT_EQ(main.Workspace().IndexFiles, c.indexFiles);
    EXPECT_EQ(main.Workspace().SearchFolders, c.searchFolders);
    ASSERT_TRUE(FileExists(settingsPath));
    EXPECT_EQ(test::ReadFile(settingsPath),
              test::SettingsFileBytes("CifsIni", c.indexFiles, c.searchFolders));
    EXPECT_EQ(SavedLists(), std::make_pair(c.indexFiles, c.searchFolders));
    EXPECT_TRUE(frontEnd.Messages.empty());
    // The window goes before the next case replaces cifs.ini and builds another, so each case is a
    // start of its own.
    window.reset();
  }
}

TEST_F(PrefTest, OkReplacesTheListsInRowOrderAndWritesCifsIni) {
  const std::string index = IndexPath();
  const std::string added = MakeFolder("added");
  // In key form, as the file list will show it, while `added` stays as MakeFolder() returned it
  // because folders are listed as chosen.
  const std::string extra = PathKey(env.Root()) + "/extra.dat";
  test::WriteFile(extra, "");
  WriteSettings({"/data/a.dat", index}, {"/data/one", "/data/two"});
  TdlgMain& main = Build();
  RunPreferences(&TdlgPref::bbOk, [&](TdlgPref& pref) {
    ClickRow(pref.lvPaths, 0);
    QTest::mouseClick(pref.bbRemove, Qt::LeftButton);
    Choose(pref.bbAdd, added);
    Choose(pref.bbAddF, extra);
    ClickRow(pref.lvFiles, 0);
    QTest::mouseClick(pref.bbRemoveF, Qt::LeftButton);
  });
  // Folders: one, two loses row 0 and gains `added`, giving two, added. Files: a.dat, index gains
  // `extra` at the end and then loses row 0, giving index, extra. The index path is still there,
  // so OK adds nothing.
  const TStrings indexFiles{index, extra}, searchFolders{"/data/two", added};
  EXPECT_EQ(main.Workspace().IndexFiles, indexFiles);
  EXPECT_EQ(main.Workspace().SearchFolders, searchFolders);
  EXPECT_EQ(test::ReadFile(env.Home() + "cifs.ini"),
            test::SettingsFileBytes("CifsIni", indexFiles, searchFolders));
  EXPECT_EQ(SavedLists(), std::make_pair(indexFiles, searchFolders));

  // The next opening shows the lists as they now stand.
  RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
    EXPECT_EQ(Rows(pref.lvPaths), searchFolders);
    EXPECT_EQ(Rows(pref.lvFiles), indexFiles);
  });
}

TEST_F(PrefTest, TheReadingBoxesAreKeptInTheProgramsSettingsOnOkOnly) {
  // Puts the three switches in a fixed order, thorough CIF, .res, tar, so that one comparison
  // covers them all.
  const auto options = [](const TReadOptions& o) {
    return std::vector<bool>{o.ThoroughCif, o.IndexRes, o.ReadTar};
  };
  TdlgMain& main = Build();
  EXPECT_EQ(options(main.Workspace().ReadOptions), (std::vector<bool>{true, false, false}));
  // Cancel forgets what was ticked.
  RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
    EXPECT_EQ(pref.cbThoroughCif->text(), "Read CIF files that the classic reader rejects");
    EXPECT_EQ(pref.cbIndexRes->text(), "Also index .res files");
    EXPECT_EQ(pref.cbReadTar->text(), "Also read tar archives");
    EXPECT_EQ(options(pref.ReadOptions()), (std::vector<bool>{true, false, false}));
    QTest::keyClick(pref.cbIndexRes, Qt::Key_Space);
  });
  EXPECT_EQ(options(main.Workspace().ReadOptions), (std::vector<bool>{true, false, false}));
  // OK takes the boxes over, and the next start begins with them.
  RunPreferences(&TdlgPref::bbOk, [&](TdlgPref& pref) {
    // Space toggles a box, as two quick clicks would not: they count as a double click.
    QTest::keyClick(pref.cbThoroughCif, Qt::Key_Space);
    QTest::keyClick(pref.cbReadTar, Qt::Key_Space);
  });
  // From true, false, false, the two key presses turn the first off and the third on. The middle
  // one stays false although it was ticked before Cancel, so nothing carried over from that
  // dialog.
  EXPECT_EQ(options(main.Workspace().ReadOptions), (std::vector<bool>{false, false, true}));
  // cifs.ini holds its two lists and nothing of the boxes.
  EXPECT_EQ(test::ReadFile(env.Home() + "cifs.ini"),
            test::SettingsFileBytes("CifsIni", {IndexPath()}, {}));
  // Dropping the window and building another stands for a restart: the boxes can then come only
  // from stored settings, not from the old workspace.
  window.reset();
  TdlgMain& restarted = Build();
  EXPECT_EQ(options(restarted.Workspace().ReadOptions), (std::vector<bool>{false, false, true}));
  RunPreferences(&TdlgPref::bbCancel, [&](TdlgPref& pref) {
    EXPECT_EQ(options(pref.ReadOptions()), (std::vector<bool>{false, false, true}));
  });
}

TEST_F(PrefTest, CifsIniThatCannotBeWrittenShowsTheErrorBoxAndTheProgramGoesOn) {
  WriteSettings({"/data/a.dat"}, {});
  TdlgMain& main = Build();
  // A folder where cifs.ini should be: no file can be renamed over it, not even by root.
  const std::string settingsPath = env.Home() + "cifs.ini";
  // Swapped after Build(), so the start reads a normal file and only the later save meets the
  // folder.
  fs::remove(settingsPath);
  fs::create_directory(settingsPath);
  // Declared outside the callback because the box appears after `act` has returned, and its
  // contents are stored here for the checks below.
  TShownBox shown;
  RunPreferences(&TdlgPref::bbOk, [&](TdlgPref& pref) {
    ClickRow(pref.lvFiles, 0);
    QTest::mouseClick(pref.bbRemoveF, Qt::LeftButton);
    // The command's error box follows the dialog; the watch starts as the dialog closes.
    test::WhenBoxShows(shown, QMessageBox::Ok);
  });
  EXPECT_EQ(shown.Caption, "KARVEN");
  // Only the beginning is compared, up to the path; the rest of the message is left open.
  EXPECT_TRUE(shown.Text.startsWith(QString::fromStdString("Cannot create file \"" + settingsPath)))
      << shown.Text.toStdString();
  EXPECT_EQ(shown.Icon, QMessageBox::Critical);
  EXPECT_TRUE(fs::is_directory(settingsPath));
  // The lists were taken over before the write failed, as a later save would write them.
  EXPECT_EQ(main.Workspace().IndexFiles, TStrings{IndexPath()});
  // Once the error box is closed, the main window must take input again.
  EXPECT_TRUE(window->isEnabled());
}

}  // namespace
}  // namespace karven
