// TdlgSearch: the Search dialog, owner of the connectivity index, which takes a query
// molecule, runs the structure and title searches and the index update, and lists the
// hits in the main window.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connectivity/conindex.h"
#include "render/image_canvas.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace karven {

class TdlgMain;
class TMolecule;
class TOrganiser;

// The remembered choice of cbExact (app/choices.h).
inline constexpr const char* ChoiceExactSearch = "SearchExact";
inline constexpr const char* MsgNothingToInsert = "Nothing to insert (MDL MOL file is expected)!";

class TdlgSearch : public QDialog {
  Q_OBJECT

  // First of the members: the view draws into the bitmap, so the bitmap outlives it.
  TdlgMain& FMain;
  TImageCanvas FQueryBitmap;

 public:
  // Client area and the query picture as laid out, in pixels.
  static constexpr int ClientWidth = 385, ClientHeight = 296;
  static constexpr int ImageWidth = 289, ImageHeight = 249;

  // Create: the controls, the query view, then the connectivity index loaded from
  // cindex.dat, or built from the main window's index files and saved when there is
  // none. Errors of cindex.dat and of the element table escape.
  explicit TdlgSearch(TdlgMain* owner);
  // False when the wait for another process's lock on cindex.dat was cancelled: the
  // dialog has no index and is not kept.
  bool Opened() const { return FOpened; }
  ~TdlgSearch() override;

  // The picture of the query that iQuery shows.
  TImageCanvas& QueryBitmap() { return FQueryBitmap; }

  QFrame* Panel1;
  QWidget* iQuery;
  QLabel* Label1;
  QToolButton* sbPaste;
  QPushButton *bbLoad, *bbUpdate, *bbSearch;
  // Ticked, Search lists the structures that hold the query as a subgraph; unticked,
  // those the radial-path test accepts. Remembered from one start to the next.
  QCheckBox* cbExact;
  QLabel *Label2, *stSize;
  // Under the count, while cindex.dat is older than a listed cell index file: says so,
  // with a link that runs Update.
  QLabel* lOlder;
  QLineEdit* eName;
  QPushButton *bbSearchTitle, *bbClose;
  QAction* aPaste;
  QFileDialog* dlgOpen;

  // The molecule view drawing into QueryBitmap; its element table reads the queries
  // and its molecules serve as scratch for the index.
  std::unique_ptr<TOrganiser> QueryView;
  // The lines of the last pasted or loaded MOL text; the query is read from them anew
  // for every search.
  std::vector<std::string> MolText;
  TConIndex ConIndex;

 public slots:
  void sbPasteClick();
  void aPasteExecute();
  void bbLoadClick();
  void bbSearchClick();
  void bbSearchTitleClick();
  void bbUpdateClick();
  void bbCloseClick();
  void cbExactClick();

 public:
  // The picture's mouse: a press starts a drag with that button, moving with the left
  // button turns the view, with the right one zooms it; releasing or a click ends it.
  void iQueryMouseDown(Qt::MouseButton button, int x, int y);
  void iQueryMouseMove(int x, int y);
  void iQueryMouseUp();
  void iQueryClick();
  // The wheel zooms as the molecule window's does; `notches` away from the user.
  void iQueryWheel(double notches);

  // Fills the main window's result list with `hits`, each as its cell record when the
  // reloaded cell index holds one.
  void ShowResults(const TConHits& hits);

  // Shows lOlder when cindex.dat is older than the newest listed cell index file that
  // exists and no Update of this run has been made since that file was written (an
  // update that changes nothing leaves cindex.dat as it was). Looked at whenever the
  // dialog shows or becomes active, and after an Update.
  void ShowIndexAge();

 protected:
  void showEvent(QShowEvent* event) override;
  // Coming back to the dialog looks at the indexes' ages again.
  void changeEvent(QEvent* event) override;
  // Escape and the window's close button act as bbClose.
  void reject() override;
  // Lets aPaste's shortcuts win over the line edit's own paste key.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FOpened = false;
  void CreateControls();
  // The view's molecules emptied and one new molecule put in, which is returned.
  TMolecule& NewQueryMolecule();
  // Paste and Load steps 2 and 3: the query read from MolText into a new molecule,
  // with the message when the text holds no atom; its second line names `file`, the
  // file loaded, when there is one.
  void ReadQueryWithMessage(const std::string& file = "");

  bool FCentred = false;
  // The write time of the newest cell index file when the last completed Update of
  // this run started: cindex.dat is up to date with it, whatever its own time says.
  std::optional<std::filesystem::file_time_type> FUpdatedWith;
};

// The Search dialog, from its first use to the end of the main window; nullptr before.
extern TdlgSearch* dlgSearch;

}  // namespace karven
