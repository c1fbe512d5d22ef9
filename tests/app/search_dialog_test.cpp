// The Search dialog driven as a user drives it: Search... in the main window, a query
// pasted or loaded, the structure and title searches, the index update, and the rows
// they leave in the main window's result list.
#include "app/search_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/choices.h"
#include "app/gui_test_support.h"
#include "app/main_window_fixture.h"
#include "app/result_model.h"
#include "connectivity/conindex.h"
#include "indexing/update.h"
#include "molecule/mol_reader.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/test_archives.h"
#include "workspace/index_commands.h"
#include "workspace/structure_search.h"

namespace karven {
namespace {

namespace fs = std::filesystem;

// The query: a chain C-C-O, atoms at fixed columns, bonds listed.
constexpr const char* ChainMol =
    "chain\n"
    "  test\n"
    "\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.0000    1.2000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0  0  0  0\n"
    "  2  3  1  0  0  0  0\n"
    "M  END\n";

// Beside the chain of ChainIns, structures of its cubic cell: a longer chain that holds
// the query, and a C-N pair that does not.
constexpr const char* PropanolIns =
    "TITL propanol\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "LATT -1\n"
    "SFAC C O\n"
    "C1 1 0.10 0.10 0.10 11.0 0.05\n"
    "C2 1 0.25 0.10 0.10 11.0 0.05\n"
    "C3 1 0.40 0.10 0.10 11.0 0.05\n"
    "O1 2 0.45 0.22 0.10 11.0 0.05\n"
    "END\n";
constexpr const char* AmineIns =
    "TITL amine\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "LATT -1\n"
    "SFAC C N\n"
    "C1 1 0.10 0.10 0.10 11.0 0.05\n"
    "N1 2 0.24 0.10 0.10 11.0 0.05\n"
    "END\n";

constexpr const char* MemberName = "inner/propanol.ins";

using TRows = std::vector<std::string>;

class SearchDialogTest : public MainWindowTest {
 protected:
  std::string Data() const { return env.Root() + "data/"; }

  // chain.ins and amine.ins in the data folder, and set.zip holding a propanol.
  void WriteStructures() {
    test::WriteFile(Data() + "chain.ins", ChainIns);
    test::WriteFile(Data() + "amine.ins", AmineIns);
    test::WriteArchive(Data() + "set.zip", {{MemberName, PropanolIns}});
  }

  // The cell index of the data folder, made by the real update (the archive through
  // the unzip tool) and saved as index.dat.
  void IndexData() {
    TWorkspace& workspace = window->Workspace();
    workspace.CellIndex.Clear();
    ASSERT_TRUE(RunUpdate(workspace, TUpdateSource::FromFolder, Data(),
                          SizeLimitFromMegabytes(DefaultLimitMegabytes), nullptr));
    workspace.CellIndex.Save(workspace.IndexPath);
  }

  std::string ConIndexPath() const { return env.Home() + "cindex.dat"; }

  // Search... in the main window; the dialog it shows, or nullptr.
  TdlgSearch* OpenSearch() {
    window->miSearch->trigger();
    if (dlgSearch != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dlgSearch));
    }
    return dlgSearch;
  }

  static void Paste(TdlgSearch& search, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::mouseClick(search.sbPaste, Qt::LeftButton);
  }

  // The rows of the result list as "#|File Name".
  TRows Rows() {
    const TResultModel& model = window->Results();
    TRows rows;
    for (int row = 0; row < model.RowCount(); ++row)
      rows.push_back(std::to_string(row + 1) + "|" + model.FileName(row));
    return rows;
  }

  // Which rows carry a cell record.
  std::vector<bool> RowsWithRecords() {
    std::vector<bool> with;
    for (int row = 0; row < window->Results().RowCount(); ++row)
      with.push_back(window->Results().Record(row) != nullptr);
    return with;
  }

  void DoubleClickRow(int row) {
    auto* list = window->lvList;
    list->selectRow(row);
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  }

  static int InkedPixels(TdlgSearch& search) {
    const QImage& image = search.QueryBitmap().Image();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return inked;
  }

  int CountProgressCalls(const std::string& call) const {
    return static_cast<int>(
        std::count(frontEnd.ProgressCalls.begin(), frontEnd.ProgressCalls.end(), call));
  }
};

TEST_F(SearchDialogTest, LayoutHasEveryControlAndTheDialogLivesWithTheMainWindow) {
  TdlgMain& main = Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->parent(), &main);
  EXPECT_EQ(search->windowTitle(), "Search");
  EXPECT_EQ(search->size(), QSize(385, 296));
  EXPECT_EQ(search->minimumSize(), search->maximumSize());
  EXPECT_TRUE(search->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(search->isModal());
  EXPECT_LE((search->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(),
            2);

  EXPECT_EQ(search->Panel1->size(), QSize(297, 257));
  EXPECT_EQ(search->iQuery->parentWidget(), search->Panel1);
  EXPECT_EQ(search->iQuery->size(), QSize(289, 249));
  EXPECT_EQ(search->QueryBitmap().Image().size(), QSize(289, 249));
  struct TCaption {
    const char* name;
    QString caption;
  };
  for (const TCaption& c : {TCaption{"Label1", "Molecule"}, TCaption{"Label2", "Items Count:"},
                            TCaption{"stSize", "0"}}) {
    auto* label = search->findChild<QLabel*>(c.name);
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_EQ(label->text(), c.caption) << c.name;
  }
  EXPECT_EQ(search->findChild<QToolButton*>("sbPaste")->text(), "Paste");
  for (const TCaption& c :
       {TCaption{"bbLoad", "Load"}, TCaption{"bbUpdate", "Update"}, TCaption{"bbSearch", "Search"},
        TCaption{"bbSearchTitle", "Search"}, TCaption{"bbClose", "&Close"}}) {
    auto* button = search->findChild<QPushButton*>(c.name);
    ASSERT_NE(button, nullptr) << c.name;
    EXPECT_EQ(button->text(), c.caption) << c.name;
    EXPECT_FALSE(button->icon().isNull()) << c.name;
  }
  ASSERT_NE(search->findChild<QLineEdit*>("eName"), nullptr);
  QLabel* title = nullptr;
  for (QLabel* label : search->findChildren<QLabel*>())
    if (label->buddy() == search->eName) title = label;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "&Title");
  EXPECT_EQ(search->aPaste->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+V"), QKeySequence("Ctrl+Ins")}));
  EXPECT_EQ(search->dlgOpen->objectName(), "dlgOpen");
  EXPECT_EQ(search->dlgOpen->nameFilters(),
            QStringList({"MDL MOL FIles (*.mol)", "All Files (*)"}));
  EXPECT_EQ(search->dlgOpen->defaultSuffix(), "mol");
  EXPECT_EQ(search->dlgOpen->fileMode(), QFileDialog::ExistingFile);
  EXPECT_TRUE(search->dlgOpen->isSizeGripEnabled());

  // Escape closes by hiding; the next Search... shows the same dialog with its index.
  const auto calls = frontEnd.ProgressCalls.size();
  QTest::keyClick(search, Qt::Key_Escape);
  EXPECT_FALSE(search->isVisible());
  EXPECT_EQ(OpenSearch(), search);
  EXPECT_TRUE(search->isVisible());
  QTest::mouseClick(search->bbClose, Qt::LeftButton);
  EXPECT_FALSE(search->isVisible());
  EXPECT_EQ(OpenSearch(), search);
  EXPECT_EQ(frontEnd.ProgressCalls.size(), calls);

  // It goes with the main window.
  molDraw.reset();
  window.reset();
  EXPECT_EQ(dlgSearch, nullptr);
}

TEST_F(SearchDialogTest, FirstOpeningBuildsCindexDatAndAFailedOneIsTriedAgain) {
  WriteStructures();
  Build();
  IndexData();
  ASSERT_FALSE(fs::exists(ConIndexPath()));
  // A folder where cindex.dat should be: the save of the new index fails.
  fs::create_directory(ConIndexPath());
  test::TShownBox shown;
  test::WhenBoxShows(shown, QMessageBox::Ok);
  EXPECT_EQ(OpenSearch(), nullptr);
  EXPECT_EQ(shown.Caption, "KARVEN");
  EXPECT_TRUE(shown.Text.startsWith("Cannot create file")) << shown.Text.toStdString();
  EXPECT_TRUE(window->isEnabled());

  fs::remove(ConIndexPath());
  frontEnd.ProgressCalls.clear();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(CountProgressCalls("caption Updating information CIF/INS Files..."), 1);
  EXPECT_EQ(CountProgressCalls("caption Updating information ZIP Files..."), 1);
  // Two plain structures and the archive's member.
  EXPECT_EQ(search->stSize->text(), "3");
  TConIndex saved;
  saved.Load(ConIndexPath());
  EXPECT_EQ(saved.Count(), 3);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(SearchDialogTest, StructureSearchListsCellRecordsAndHitsTheCellIndexNoLongerHolds) {
  WriteStructures();
  TdlgMain& main = Build();
  IndexData();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  Paste(*search, ChainMol);
  ASSERT_TRUE(frontEnd.Messages.empty());

  const std::string zip = PathKey(Data() + "set.zip");
  const TRows expected = {"1|" + PathKey(Data() + "chain.ins"),
                          "2|" + std::string(MemberName) + "{" + zip + "}"};
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(RowsWithRecords(), std::vector<bool>({true, true}));
  EXPECT_EQ(CountProgressCalls("caption Seacrhing CIF/INS Files..."), 1);
  EXPECT_EQ(CountProgressCalls("caption Creating Results List..."), 1);

  // The cell index is loaded anew for each list, not added to.
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(main.Workspace().CellIndex.RecordCount(), 3);

  // A cell hit opens like one of the cell search.
  DoubleClickRow(0);
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", ChainIns);
  EXPECT_TRUE(frontEnd.Messages.empty());

  // Once the cell index forgets the files, the hits still show, without records; such
  // rows react neither to selection nor to a double click.
  TCifIndex().Save(main.Workspace().IndexPath);
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(RowsWithRecords(), std::vector<bool>({false, false}));
  main.mMemo->setPlainText("kept");
  const QString found = main.lFound->text();
  DoubleClickRow(1);
  EXPECT_EQ(main.lFound->text(), found);
  EXPECT_EQ(main.mMemo->toPlainText(), "kept");
  EXPECT_TRUE(frontEnd.Messages.empty());
}

// A five-ring of N and four C with a methyl on the N, and a query it holds: the
// branched chain N(C)(C)C-C-C, whose end the ring brings a layer closer to the N than
// the chain has it, so that the radial paths do not find it.
constexpr const char* RingIns =
    "TITL ring\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "LATT -1\n"
    "SFAC C N\n"
    "N1 2 0.5000 0.6276 0.3000 11.0 0.05\n"
    "C1 1 0.3786 0.5394 0.3000 11.0 0.05\n"
    "C4 1 0.4250 0.3968 0.3000 11.0 0.05\n"
    "C5 1 0.5750 0.3968 0.3000 11.0 0.05\n"
    "C2 1 0.6214 0.5394 0.3000 11.0 0.05\n"
    "C3 1 0.5000 0.7776 0.3000 11.0 0.05\n"
    "END\n";
constexpr const char* BranchedMol =
    "branched\n"
    "  test\n"
    "\n"
    "  6  5  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -0.7500    1.3000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -0.7500   -1.3000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.2500    1.3000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.7500    1.3000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0  0  0  0\n"
    "  1  3  1  0  0  0  0\n"
    "  1  4  1  0  0  0  0\n"
    "  2  5  1  0  0  0  0\n"
    "  5  6  1  0  0  0  0\n"
    "M  END\n";

TEST_F(SearchDialogTest, ExactIsTickedFirstRememberedAndUntickedSearchesByRadialPaths) {
  test::WriteFile(Data() + "ring.ins", RingIns);
  Build();
  IndexData();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  auto* exact = search->findChild<QCheckBox*>("cbExact");
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->text(), "Exact");
  EXPECT_TRUE(exact->isChecked());
  EXPECT_TRUE(search->rect().contains(exact->geometry()));
  Paste(*search, BranchedMol);

  const TRows ring = {"1|" + PathKey(Data() + "ring.ins")};
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), ring);
  QTest::mouseClick(exact, Qt::LeftButton);
  ASSERT_FALSE(exact->isChecked());
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(), TRows{});
  EXPECT_TRUE(frontEnd.Messages.empty());

  // The next start shows the box as it was left, and searches accordingly.
  molDraw.reset();
  window.reset();
  EXPECT_FALSE(RememberedChoice(ChoiceExactSearch, true));
  Build();
  search = OpenSearch();
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(search->cbExact->isChecked());
  QTest::mouseClick(search->cbExact, Qt::LeftButton);
  EXPECT_TRUE(RememberedChoice(ChoiceExactSearch, false));
}

// Amber, the colour of the marks of a found substructure, in the molecule's picture.
int MarkedPixels(const QImage& image) {
  int marked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) marked += image.pixel(x, y) == qRgb(255, 184, 0);
  return marked;
}

TEST_F(SearchDialogTest, AnOpenedExactHitShowsTheMatchedAtomsAndBonds) {
  WriteStructures();
  TdlgMain& main = Build();
  IndexData();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  Paste(*search, ChainMol);
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  ASSERT_EQ(Rows().size(), 2u);

  // The member propanol C1-C2-C3-O1 holds C-C-O on its last three atoms; C1 and its
  // bond stay as they are.
  const auto marks = [&] {
    std::string atoms;
    const TMolecule& molecule = *main.Organiser().Molecules.front();
    for (const auto& atom : molecule.Atoms)
      if (atom->Highlighted) atoms += atom->Label + " ";
    int bonds = 0;
    for (const auto& bond : molecule.Bonds) {
      if (!bond->Highlighted) continue;
      ++bonds;
      EXPECT_TRUE(bond->Atom1->Highlighted && bond->Atom2->Highlighted);
    }
    return atoms + std::to_string(bonds) + " bonds";
  };
  DoubleClickRow(1);
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", PropanolIns);
  EXPECT_EQ(marks(), "C2 C3 O1 2 bonds");
  EXPECT_GT(MarkedPixels(main.Bitmap().Image()), 100);
  DoubleClickRow(0);
  EXPECT_EQ(marks(), "C1 C2 O1 2 bonds");

  // The hits of a search by radial paths, and of a cell search, show no marks.
  search->cbExact->setChecked(false);
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  ASSERT_EQ(Rows().size(), 2u);
  DoubleClickRow(1);
  EXPECT_EQ(marks(), "0 bonds");
  EXPECT_EQ(MarkedPixels(main.Bitmap().Image()), 0);
  search->cbExact->setChecked(true);
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  main.eA->setText("10");
  main.eB->setText("10");
  main.eC->setText("10");
  main.eAA->setText("90");
  main.eAB->setText("90");
  main.eAC->setText("90");
  QTest::mouseClick(main.bbSearch, Qt::LeftButton);
  ASSERT_EQ(main.Results().RowCount(), 3);
  DoubleClickRow(0);
  EXPECT_EQ(marks(), "0 bonds");
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(SearchDialogTest, SearchWithoutAQueryEmptiesTheListAndSaysNothing) {
  WriteStructures();
  TdlgMain& main = Build();
  IndexData();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  main.Results().AddNamedRow("/data/an earlier hit.cif");
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(CountProgressCalls("caption Seacrhing CIF/INS Files..."), 0);
}

TEST_F(SearchDialogTest, PasteReadsTheClipboardAndATextWithoutAtomsShowsTheMessage) {
  Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  Paste(*search, ChainMol);
  EXPECT_TRUE(frontEnd.Messages.empty());
  ASSERT_EQ(search->QueryView->Molecules.size(), 1u);
  EXPECT_EQ(search->QueryView->Molecules[0]->Atoms.size(), 3u);
  EXPECT_EQ(search->MolText.size(), SplitLines(ChainMol).size());
  EXPECT_GT(InkedPixels(*search), 100);
  // The picture that iQuery shows is the bitmap.
  const QImage shown = search->iQuery->grab().toImage();
  EXPECT_EQ(shown.size(), QSize(289, 249));
  EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
            search->QueryBitmap().Image().convertToFormat(QImage::Format_RGB32));

  struct TCase {
    const char* name;
    bool holdsText;
    QString text;
  };
  for (const TCase& c : {TCase{"no text", false, {}}, TCase{"text of no MOL file", true, "C C O"},
                         TCase{"V3000 file", true, "x\n\n\n  0  0  0     0  0 V3000\nM  END\n"}}) {
    SCOPED_TRACE(c.name);
    Paste(*search, ChainMol);
    frontEnd.Messages.clear();
    if (c.holdsText)
      QGuiApplication::clipboard()->setText(c.text);
    else
      QGuiApplication::clipboard()->clear();
    QTest::mouseClick(search->sbPaste, Qt::LeftButton);
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Text, "Nothing to insert (MDL MOL file is expected)!");
    EXPECT_EQ(frontEnd.Messages[0].Caption, "Message");
    EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::Ok);
    EXPECT_EQ(InkedPixels(*search), 0);
  }
}

TEST_F(SearchDialogTest, PasteKeysFillTheTitleFieldWhenItHasTheFocus) {
  Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  search->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(search));

  struct TKey {
    const char* name;
    Qt::Key key;
  };
  for (const TKey& k : {TKey{"Ctrl+V", Qt::Key_V}, TKey{"Ctrl+Ins", Qt::Key_Insert}}) {
    SCOPED_TRACE(k.name);
    search->MolText.clear();
    search->eName->setText("old title");
    search->eName->setFocus();
    search->eName->setCursorPosition(3);
    QGuiApplication::clipboard()->setText("nickel");
    QTest::keyClick(search->eName, k.key, Qt::ControlModifier);
    // The whole text is replaced, and no molecule is read.
    EXPECT_EQ(search->eName->text().toStdString(), "nickel");
    EXPECT_TRUE(search->MolText.empty());
    EXPECT_TRUE(frontEnd.Messages.empty());

    // Elsewhere in the dialog the keys paste a molecule.
    search->bbSearch->setFocus();
    QGuiApplication::clipboard()->setText(ChainMol);
    QTest::keyClick(search->bbSearch, k.key, Qt::ControlModifier);
    EXPECT_EQ(search->MolText.size(), SplitLines(ChainMol).size());
    EXPECT_EQ(search->QueryView->Molecules[0]->Atoms.size(), 3u);
    EXPECT_EQ(search->eName->text().toStdString(), "nickel");
  }
}

TEST_F(SearchDialogTest, TitleSearchLooksForTheTextInCapitalsByteForByte) {
  // cindex.dat as written by another run: titles as the readers left them, one of
  // them not in capitals, and an archive member.
  {
    TConIndex index;
    auto add = [](TConIndex& to, const std::string& title, const std::string& name) {
      to.Add(title, name, 0, TNet());
    };
    add(index, "NICKEL COMPLEX", "/data/ni.cif");
    add(index, "TIN OXIDE", "/data/sn.cif");
    add(index, "Nitrate", "/data/no3.cif");
    auto zip = std::make_unique<TConZip>();
    zip->FileName = "/data/set.zip";
    add(zip->Members, "BIS(NICKEL)", "m/ni2.ins");
    index.Zips.push_back(std::move(zip));
    index.Save(ConIndexPath());
  }
  TdlgMain& main = Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->stSize->text(), "4");

  search->eName->setText("ni");
  QTest::mouseClick(search->bbSearchTitle, Qt::LeftButton);
  EXPECT_EQ(Rows(), TRows({"1|/data/ni.cif", "2|m/ni2.ins{/data/set.zip}"}));
  EXPECT_EQ(RowsWithRecords(), std::vector<bool>({false, false}));
  EXPECT_TRUE(frontEnd.Messages.empty());

  // An empty field asks for text and leaves the list alone.
  search->eName->clear();
  QTest::mouseClick(search->bbSearchTitle, Qt::LeftButton);
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, "Please, enter some text to search!");
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Warning");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Warning);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(main.Results().RowCount(), 2);

  // Enter in the field searches as the button; the info bar counts the hits, and a hit
  // without a cell record leaves the cell columns empty.
  search->eName->setText("tin");
  QTest::keyClick(search->eName, Qt::Key_Return);
  EXPECT_EQ(Rows(), TRows({"1|/data/sn.cif"}));
  EXPECT_EQ(main.lHits->text(), "1 hit");
  for (int column = TResultModel::ColSetting; column < TResultModel::ColumnCount; ++column)
    EXPECT_EQ(main.Results().index(0, column).data().toString(), "") << column;
}

TEST_F(SearchDialogTest, UpdateTakesInANewStructureAndTheQueryStaysInMolText) {
  test::WriteFile(Data() + "chain.ins", ChainIns);
  Build();
  IndexData();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->stSize->text(), "1");
  Paste(*search, ChainMol);

  test::WriteFile(Data() + "propanol.ins", PropanolIns);
  IndexData();
  frontEnd.ProgressCalls.clear();
  QTest::mouseClick(search->bbUpdate, Qt::LeftButton);
  EXPECT_EQ(search->stSize->text(), "2");
  EXPECT_EQ(CountProgressCalls("caption Updating information CIF/INS Files..."), 1);
  TConIndex saved;
  saved.Load(ConIndexPath());
  EXPECT_EQ(saved.Count(), 2);
  // The update read into a new molecule in place of the one shown; the query is
  // read again from its text.
  ASSERT_EQ(search->QueryView->Molecules.size(), 1u);
  EXPECT_NE(search->QueryView->Molecules[0]->Title, MolTitle);
  QTest::mouseClick(search->bbSearch, Qt::LeftButton);
  EXPECT_EQ(Rows(),
            TRows({"1|" + PathKey(Data() + "chain.ins"), "2|" + PathKey(Data() + "propanol.ins")}));
  EXPECT_TRUE(frontEnd.Messages.empty());
}

// The dialog says when cindex.dat is older than the cell index, and its link runs
// Update; an Update that found nothing to change still counts as bringing it up to date.
TEST_F(SearchDialogTest, SaysWhenTheConnectivityIndexIsOlderThanTheCellIndexAndOffersUpdate) {
  test::WriteFile(Data() + "chain.ins", ChainIns);
  Build();
  IndexData();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(search->lOlder->isVisibleTo(search)) << "built after the cell index";
  EXPECT_TRUE(search->lOlder->toolTip().contains("older than the cell index"));
  auto reopen = [&] {
    QTest::mouseClick(search->bbClose, Qt::LeftButton);
    ASSERT_EQ(OpenSearch(), search);
  };
  auto ageConIndex = [&] {
    std::error_code error;
    fs::last_write_time(ConIndexPath(),
                        fs::last_write_time(window->Workspace().IndexPath) - std::chrono::hours(1),
                        error);
    ASSERT_FALSE(error);
  };

  // A new structure in the cell index: said at the next showing, and the link updates.
  test::WriteFile(Data() + "propanol.ins", PropanolIns);
  IndexData();
  ageConIndex();
  reopen();
  EXPECT_TRUE(search->lOlder->isVisibleTo(search));
  emit search->lOlder->linkActivated("update");
  EXPECT_EQ(search->stSize->text(), "2");
  EXPECT_FALSE(search->lOlder->isVisibleTo(search));
  EXPECT_GT(fs::last_write_time(ConIndexPath()),
            fs::last_write_time(window->Workspace().IndexPath));

  // The cell index saved again without news: Update changes nothing and writes nothing,
  // and the note goes all the same, until the cell index is written once more.
  IndexData();
  ageConIndex();
  const auto aged = fs::last_write_time(ConIndexPath());
  reopen();
  ASSERT_TRUE(search->lOlder->isVisibleTo(search));
  QTest::mouseClick(search->bbUpdate, Qt::LeftButton);
  EXPECT_EQ(fs::last_write_time(ConIndexPath()), aged);
  EXPECT_FALSE(search->lOlder->isVisibleTo(search));
  reopen();
  EXPECT_FALSE(search->lOlder->isVisibleTo(search));
  IndexData();
  reopen();
  EXPECT_TRUE(search->lOlder->isVisibleTo(search));
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(SearchDialogTest, LoadReadsTheChosenMolFile) {
  test::WriteFile(Data() + "query.mol", ChainMol);
  test::WriteFile(Data() + "notes.mol", "no connection table here\n");
  Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  struct TCase {
    const char* file;
    std::size_t atoms;
    std::vector<std::string> messages;
  };
  for (const TCase& c :
       {TCase{"query.mol", 3, {}},
        TCase{"notes.mol",
              0,
              {"Nothing to insert (MDL MOL file is expected)!\n" + Data() + "notes.mol"}}}) {
    SCOPED_TRACE(c.file);
    frontEnd.Messages.clear();
    const QString path = QString::fromStdString(Data() + c.file);
    test::WhenModalShows([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(chooser, nullptr);
      if (auto* name = chooser->findChild<QLineEdit*>("fileNameEdit")) name->clearFocus();
      chooser->selectFile(path);
      static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(search->bbLoad, Qt::LeftButton);
    // The lines as the reader left them: in capitals.
    TRows lines = LoadLines(Data() + c.file);
    for (std::string& line : lines) line = UpperCase(line);
    EXPECT_EQ(search->MolText, lines);
    EXPECT_EQ(search->QueryView->Molecules[0]->Atoms.size(), c.atoms);
    EXPECT_EQ(frontEnd.MessageTexts(), c.messages);
    EXPECT_EQ(InkedPixels(*search) > 0, c.atoms > 0);
  }

  // Cancelling the chooser keeps the query.
  const auto query = search->MolText;
  test::WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  QTest::mouseClick(search->bbLoad, Qt::LeftButton);
  EXPECT_EQ(search->MolText, query);
}

TEST_F(SearchDialogTest, TheQueryPictureKeepsItsBorderClearAtEveryTurn) {
  Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  // A zigzag chain of eight carbons, long enough that the fit is set by its ends' discs.
  QString mol = "zigzag\n  test\n\n  8  7  0  0  0  0  0  0  0  0999 V2000\n";
  for (int k = 0; k < 8; ++k)
    mol += QString("%1%2    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n")
               .arg(1.3 * k, 10, 'f', 4)
               .arg(0.8 * (k % 2), 10, 'f', 4);
  for (int k = 1; k < 8; ++k) mol += QString("%1%2  1  0  0  0  0\n").arg(k, 3).arg(k + 1, 3);
  Paste(*search, mol + "M  END\n");
  ASSERT_EQ(search->QueryView->Molecules.front()->Atoms.size(), 8u);
  auto borderIsClear = [&] {
    const QImage& image = search->QueryBitmap().Image();
    const QRgb ground = qRgb(255, 255, 255);
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, 0) != ground || image.pixel(x, image.height() - 1) != ground) return false;
    for (int y = 0; y < image.height(); ++y)
      if (image.pixel(0, y) != ground || image.pixel(image.width() - 1, y) != ground) return false;
    return true;
  };
  EXPECT_GE(search->QueryView->Zoom, 15);  // discs drawn
  EXPECT_TRUE(borderIsClear());
  for (const QPoint to : {QPoint(190, 100), QPoint(100, 170), QPoint(35, 20), QPoint(160, 160)}) {
    QTest::mousePress(search->iQuery, Qt::LeftButton, {}, {100, 100});
    QMouseEvent move(QEvent::MouseMove, QPointF(to), search->iQuery->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(search->iQuery, &move);
    QTest::mouseRelease(search->iQuery, Qt::LeftButton, {}, to);
    EXPECT_TRUE(borderIsClear()) << to.x() << "," << to.y();
  }
}

TEST_F(SearchDialogTest, TheMouseTurnsAndZoomsTheQuery) {
  Build();
  TdlgSearch* search = OpenSearch();
  ASSERT_NE(search, nullptr);
  Paste(*search, ChainMol);
  TOrganiser& view = *search->QueryView;
  view.Zoom = 20;
  const QImage before = search->QueryBitmap().Image().copy();

  auto drag = [&](Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(search->iQuery, button, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), search->iQuery->mapToGlobal(QPointF(to)),
                     Qt::NoButton, button, {});
    QApplication::sendEvent(search->iQuery, &move);
    QTest::mouseRelease(search->iQuery, button, {}, to);
  };
  drag(Qt::LeftButton, {100, 100}, {140, 100});
  EXPECT_EQ(view.Basis.AngleY, 40);
  EXPECT_FALSE(view.Dragging);
  EXPECT_NE(search->QueryBitmap().Image(), before);

  drag(Qt::RightButton, {100, 100}, {100, 90});
  EXPECT_GT(view.Zoom, 20);
  EXPECT_EQ(view.Basis.AngleY, 40);
  // Moving without a button held changes nothing.
  const double zoom = view.Zoom;
  QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10),
                    search->iQuery->mapToGlobal(QPointF(10, 10)), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(search->iQuery, &hover);
  EXPECT_EQ(view.Zoom, zoom);

  // The wheel zooms as a right-button drag: a notch as WheelNotchPixels upwards.
  QWheelEvent wheel(QPointF(100, 100), search->iQuery->mapToGlobal(QPointF(100, 100)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(search->iQuery, &wheel);
  EXPECT_NEAR(view.Zoom, zoom - TdlgMolDraw::WheelNotchPixels * 0.1, 1e-9);
}

}  // namespace
}  // namespace karven
