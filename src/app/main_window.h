// TdlgMain: the main window, owner of the workspace for the whole run.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_frontend.h"
#include "app/result_model.h"
#include "connectivity/net.h"
#include "render/image_canvas.h"
#include "storage/ciffile.h"
#include "workspace/workspace.h"

class QCheckBox;
class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QUrl;

namespace karven {

class TOrganiser;
class TResultModel;
class TdlgSearch;

inline constexpr const char* MsgCannotFindFile =
    "Cannot find the file... Use 'Index Cleanup' to avoid this message.";
inline constexpr const char* MsgCannotLoadForViewing = "Cannot load the file for viewing...";

class TdlgMain : public QMainWindow, public TMemoTarget {
  Q_OBJECT

 public:
  // The start-up of the program: sets dlgMain first, builds the window, then runs the
  // start-up steps in order. Errors of the settings file escape to the caller.
  // `arguments` are the program's own, without those QApplication took.
  explicit TdlgMain(const std::vector<std::string>& arguments = {}, QWidget* parent = nullptr);
  ~TdlgMain() override;

  TWorkspace& Workspace() { return FWorkspace; }
  TResultModel& Results() { return *FResults; }
  // The molecule of the opened file, and the picture the molecule window shows.
  TOrganiser& Organiser() { return *FOrganiser; }
  TImageCanvas& Bitmap() { return FBitmap; }

  // The text pane, log of the index operations and viewer of an opened file.
  void ClearMemo() override;
  // Appends `text` as one line at the end.
  void AddToMemo(const std::string& text) override;
  // Appends many lines with one change of the pane, so that a long operation can
  // gather its lines and hand them over at a checkpoint.
  void AddLinesToMemo(const std::vector<std::string>& lines) override;

  // Appends a row for a record of the cell index, numbered after the rows before it.
  void AddHit(const TCifFile* record);
  // Appends many rows at once, those of structure hits without a cell record among
  // them: a row per call costs the list view time in proportion to its length, which a
  // million hits cannot afford.
  void AddResultRows(std::vector<TResultRow> rows);
  // Empties the result list without running the deselection handler: the rows go
  // because their records are about to go, not because the user moved on.
  void ClearResultList();
  // The query of the exact structure search whose hits the list shows: an opened hit
  // draws the atoms and bonds where it holds the query marked. Emptying the list
  // forgets it.
  void SetHitQuery(TNet query) { FHitQuery = std::move(query); }
  const TNet& HitQuery() const { return FHitQuery; }

  // Query panel.
  QLineEdit *eA, *eB, *eC, *eAA, *eAB, *eAC, *eDev;
  QComboBox* cbLattice;
  // Ticked: the search also lists the structures whose lattice fits in another setting.
  QCheckBox* cbAnySetting;
  QPushButton* bbSearch;
  // Result list.
  QTableView* lvList;
  // Info bar.
  QToolButton *sbSaveAs, *sbUpdateCell, *sbView;
  QLabel *lFound, *lNiggli;
  // Under them, for a hit found in another setting: that setting, and the matrix that
  // takes the record's cell to it.
  QLabel *lSetting, *lTransform;
  // At the bar's right end: the number of hits the list shows after a search.
  QLabel* lHits;
  // Text pane.
  QPlainTextEdit* mMemo;
  // Main menu.
  QMenuBar* mMenu;
  QAction *miInfo, *miPreferences, *miSearch, *miAbout, *miExit;
  // The result list's context menu: open the hit, copy its path, show its folder, open
  // it with the desktop's application for its type, and hand it to XP (only while the
  // XP button shows).
  QMenu* pmList;
  QAction *miOpenHit, *miCopyPath, *miOpenFolder, *miOpenDefault, *miRunXp;

  // Opens a folder's or file's URL on the desktop; tests put a recorder in its place.
  static std::function<bool(const QUrl&)> OpenUrl;

 public slots:
  void miInfoClick();
  void miPreferencesClick();
  void miSearchClick();
  void miAboutClick();
  void miExitClick();
  void bbSearchClick();
  void sbUpdateCellClick();
  // A row became selected or deselected.
  void lvListSelectItem(int row, bool selected);
  void lvListDblClick(const QModelIndex& index);
  void sbSaveAsClick();
  void sbViewClick();
  // Shows the structure file `path` as a double-clicked hit is shown; a missing or
  // unreadable file is reported instead.
  void OpenFile(const std::string& path);
  // The selected rows' "File Name" texts to the clipboard, one a line.
  void CopyHitPaths();
  // The folder holding the selected hit (for a member, its archive) on the desktop.
  void OpenHitFolder();
  // Opens the selected hit and hands it to XP.
  void RunXpOnHit();
  // Opens the selected hit and hands the file shown (a member's extracted copy) to the
  // desktop's application for its type.
  void OpenHitWithDefaultApplication();

 protected:
  void showEvent(QShowEvent* event) override;
  // Enter on a row opens it, the copy key copies the paths of the selected rows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void lvListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

 private:
  // An empty text pane shows the first steps while no index file exists and the index
  // holds no records; otherwise it stays blank.
  void ShowFirstStepsWhenNoIndex();
  // The six cell fields' texts, a to gamma.
  std::array<std::string, 6> CellFields() const;
  // The six cell fields, a to gamma.
  std::array<QLineEdit*, 6> CellEdits() const;
  // The name of a query field, as its label reads without the accelerator mark.
  std::string FieldName(QLineEdit* field) const;
  // Refuses what `field` holds: the box `text`, and the field gets the focus with its
  // text selected, ready to be typed over.
  void RefuseField(QLineEdit* field, const std::string& text, TMsgIcon icon);
  // The last cell query searched (fields, lattice, deviation), and the window's
  // geometry and splitter, as the last run left them; kept in the program's settings.
  void RestoreRemembered();
  void RememberQuery();
  void RememberLayout();
  // Widens the "#" column when the largest row number would not fit.
  void FitNumberColumn();
  // "N hits", or "No structure found" after a search without any.
  void ShowHitCount();
  void ShowListMenu(const QPoint& position);
  // The cell and Niggli cell of `cell` in the two labels, and the setting that
  // matched when there is one (the setting labels hidden otherwise).
  void ShowCell(const TCell& cell, const TSettingMatch* setting = nullptr);
  void CreateControls();
  QWidget* CreateQueryPanel();
  QWidget* CreateInfoBar();
  void CreateMenu();
  void ConnectHandlers();
  void WriteRegistryValues();
  // lvListDblClick step 5: the file's text in the pane and its molecule in the window.
  void ShowFile(const std::string& path);
  // The text pane as the bytes of a text file with CR LF line ends.
  std::string MemoTextCrLf() const;
  // Leaves the front end and the global, which must not point at a window that is gone.
  void Detach();

  TWorkspace FWorkspace;
  TImageCanvas FBitmap;
  std::unique_ptr<TOrganiser> FOrganiser;
  TResultModel* FResults;
  // The Search dialog behind dlgSearch, made on the first use of Search...
  std::unique_ptr<TdlgSearch> FSearch;
  QWidget* pnInfo = nullptr;  // the info bar, two label lines high or four with a setting
  bool FCentred = false;
  // The geometry restored at start or the window shown since: only then is there a
  // place of the user's to remember.
  bool FPlaced = false;
  bool FClearingList = false;
  TNet FHitQuery;  // no nodes: the list holds no exact structure hits
  // The file whose text the pane shows (a member's extracted copy), "" while the pane
  // shows anything else: Save As then writes this file's bytes instead of the pane.
  std::string FShownFile;
};

// Whether `path` ends in an extension of the structure files the viewer reads
// (.cif .ins .res .mol, any letter case).
bool IsStructureFileName(const std::string& path);

// The file that holds a hit named by its "File Name" text: for a member
// ("name{archive}") the archive, otherwise the name itself.
std::string HitContainer(const std::string& hitFileName);

// The main window, from the moment its construction begins.
extern TdlgMain* dlgMain;

}  // namespace karven
