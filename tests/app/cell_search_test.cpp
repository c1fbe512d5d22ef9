// The main window's cell search driven as a user drives it: fields, Search, rows
// and labels, selection and Update Cell Information.
#include "workspace/cell_search.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "app/main_window_fixture.h"
#include "app/qt_frontend.h"
#include "app/result_model.h"
#include "storage/ciffile.h"
#include "support/cells.h"

namespace karven {
namespace {

using test::AddArchive;
using test::AddRecord;
using test::MakeCell;

class CellSearchTest : public MainWindowTest {
 protected:
  // index.dat in the home folder: a cubic structure, an orthorhombic one and an
  // archive whose member is cubic too.
  void WriteHomeIndex() {
    TCifIndex index;
    AddRecord(index, nullptr, "/data/Cubic.cif", MakeCell(10, 10, 10, 90, 90, 90)).ComputeNiggli();
    AddRecord(index, nullptr, "/data/ortho.ins", MakeCell(8, 10, 12, 90, 90, 90)).ComputeNiggli();
    TZipFile& zip = AddArchive(index, "/data/set.zip");
    AddRecord(zip.Members, &zip, "work/x1.cif", MakeCell(10.05, 10, 10, 90, 90, 90))
        .ComputeNiggli();
    index.Save(env.Home() + "index.dat");
  }

  void Type(const std::array<const char*, 6>& values, const char* lattice = "P") {
    const char* names[] = {"eA", "eB", "eC", "eAA", "eAB", "eAC"};
    for (int k = 0; k < 6; ++k) Find<QLineEdit>(names[k])->setText(values[k]);
    Find<QComboBox>("cbLattice")->setEditText(lattice);
  }

  void Search() { QTest::mouseClick(Find<QPushButton>("bbSearch"), Qt::LeftButton); }

  // The rows as "#|File Name".
  // The window built over the home index and searched for the cubic cell of 10 Å:
  // its rows, the two cubic records.
  std::vector<std::string> SearchTheHomeIndexForTheTenCube() {
    WriteHomeIndex();
    Build();
    Type({"10", "10", "10", "90", "90", "90"});
    Search();
    return Rows();
  }

  std::vector<std::string> Rows() {
    QAbstractItemModel* model = Find<QTableView>("lvList")->model();
    std::vector<std::string> rows;
    for (int row = 0; row < model->rowCount(); ++row)
      rows.push_back(
          (model->index(row, 0).data().toString() + "|" + model->index(row, 1).data().toString())
              .toStdString());
    return rows;
  }

  void Select(int row) {
    auto* list = Find<QTableView>("lvList");
    list->selectRow(row);
  }

  std::string Found() { return Find<QLabel>("lFound")->text().toStdString(); }
  std::string Niggli() { return Find<QLabel>("lNiggli")->text().toStdString(); }
};

TEST_F(CellSearchTest, SearchListsTheMatchingStructuresAndLeavesLabelsAndTextPane) {
  WriteHomeIndex();
  TdlgMain& main = Build();
  main.mMemo->setPlainText("a file shown earlier");
  Type({"10", "10", "10", "90", "90", "90"});
  Search();
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"1|/data/Cubic.cif", "2|work/x1.cif{/data/set.zip}"}));
  EXPECT_EQ(Found(), "Cell:");
  EXPECT_EQ(main.mMemo->toPlainText(), "a file shown earlier");
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(frontEnd.ProgressCalls.front(), "create");
  EXPECT_EQ(frontEnd.ProgressCalls.back(), "free");

  // An empty deviation asks for exact agreement; the 12/10/8 cell is found in a
  // cyclic setting of the typed 10/12/8.
  main.eDev->setText("");
  Type({"10", "12", "8", "90", "90", "90"});
  Search();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|/data/ortho.ins"}));
  main.eDev->setText("0.01");
  Type({"10.02", "10", "10", "90", "90", "90"});
  Search();
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(CellSearchTest, WithoutAnIndexTheTextPaneSaysWhatToDo) {
  TdlgMain& main = Build();
  const QString steps = main.mMemo->placeholderText();
  EXPECT_TRUE(steps.contains("Preferences...")) << steps.toStdString();
  EXPECT_TRUE(steps.contains("Tools...")) << steps.toStdString();
  EXPECT_TRUE(steps.contains("Search")) << steps.toStdString();
  EXPECT_EQ(steps.count('\n'), 2);  // three lines

  // A search without the index shows its box as always, and the steps after it.
  Type({"10", "10", "10", "90", "90", "90"});
  Search();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text.rfind("Cannot find the index file: ", 0), 0u);
  ASSERT_GE(frontEnd.Memo.size(), 3u);
  const std::vector<std::string> last(frontEnd.Memo.end() - 3, frontEnd.Memo.end());
  EXPECT_EQ(QString::fromStdString(last[0] + "\n" + last[1] + "\n" + last[2]), steps);
}

TEST_F(CellSearchTest, WithAnIndexTheEmptyTextPaneStaysBlank) {
  WriteHomeIndex();
  TdlgMain& main = Build();
  EXPECT_TRUE(main.mMemo->placeholderText().isEmpty());
  main.mMemo->setPlainText("a file");
  main.mMemo->clear();
  EXPECT_TRUE(main.mMemo->placeholderText().isEmpty());
}

TEST_F(CellSearchTest, MissingIndexFileIsShownAndTheOthersAreSearched) {
  WriteHomeIndex();
  test::WriteFile(env.Home() + "cifs.ini",
                  test::SettingsFileBytes("CifsIni", {"/nowhere/gone.dat"}, {}));
  Build();
  Type({"10", "10", "10", "90", "90", "90"});
  Search();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, "Cannot find the index file: /nowhere/gone.dat");
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(CellSearchTest, IncompleteQueriesAndUnknownLattices) {
  const auto before = SearchTheHomeIndexForTheTenCube();
  ASSERT_EQ(before.size(), 2u);

  Type({"10", "10", "10", "90", "90", ""});
  Search();
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text,
            "Please, fill all the fields to perform search...\nCell gamma is empty.");
  EXPECT_EQ(window->focusWidget(), window->eAC);
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::None);
  EXPECT_EQ(Rows(), before);

  // A letter none of the seven ends the command silently; lower case is accepted.
  Type({"10", "10", "10", "90", "90", "90"}, "X");
  Search();
  EXPECT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(Rows(), before);
  Type({"20", "20", "20", "90", "90", "90"}, "f");
  Search();
  EXPECT_TRUE(Rows().empty());  // the query ran, as an F cell of edge 20
}

// A field that is not wholly a number is refused with a box that names it, the field
// focused with its text selected, and nothing searched; the decimal comma is a point.
TEST_F(CellSearchTest, AFieldThatIsNotANumberIsRefusedByNameAndADecimalCommaIsAPoint) {
  const auto before = SearchTheHomeIndexForTheTenCube();
  ASSERT_EQ(before.size(), 2u);
  const std::size_t progressCalls = frontEnd.ProgressCalls.size();

  struct TCase {
    const char* field;
    const char* text;
    const char* named;
  };
  const TCase cases[] = {
      {"eAA", "9o", "Cell alpha: '9o' is not a number."},
      {"eB", "10 11", "Cell b: '10 11' is not a number."},
      {"eAC", " ", "Cell gamma: ' ' is not a number."},
      {"eDev", "1%", "Deviation: '1%' is not a number."},
      {"eA", "1,000.5", "Cell a: '1,000.5' is not a number."},
  };
  for (const TCase& c : cases) {
    Type({"10", "10", "10", "90", "90", "90"});
    window->eDev->setText("0.01");
    auto* field = Find<QLineEdit>(c.field);
    field->setText(c.text);
    window->eC->setFocus();
    frontEnd.Messages.clear();
    Search();
    ASSERT_EQ(frontEnd.Messages.size(), 1u) << c.field;
    EXPECT_EQ(frontEnd.Messages[0].Text, std::string(MsgNotANumber) + "\n" + c.named);
    EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
    EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(window->focusWidget(), field) << c.field;
    EXPECT_EQ(field->selectedText(), QString(c.text)) << c.field;
    EXPECT_EQ(Rows(), before) << c.field;
    EXPECT_EQ(frontEnd.ProgressCalls.size(), progressCalls) << "no search ran";
  }

  // 10,05 is 10.05 and 0,001 is 0.001: the member alone, where the prefixes (10 and an
  // exact 0) would find Cubic.cif alone.
  Type({"10,05", "10", "10", "90", "90", "90"});
  window->eDev->setText("0,001");
  frontEnd.Messages.clear();
  Search();
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(Rows(), std::vector<std::string>{"1|work/x1.cif{/data/set.zip}"});
  // An empty deviation still asks for equal cells.
  Type({"10", "10", "10", "90", "90", "90"});
  window->eDev->clear();
  Search();
  EXPECT_EQ(Rows(), std::vector<std::string>{"1|/data/Cubic.cif"});
}

// 1000000.cif's monoclinic cell, and the same lattice typed with a and c exchanged
// and 0.4 % off, as an instrument gives it: the reduced cells differ by more than 1 %.
TEST_F(CellSearchTest, AnySettingListsTheOtherSettingsLastAndShowsTheSettingOfSuchAHit) {
  TCifIndex index;
  AddRecord(index, nullptr, "/data/p21n.cif", MakeCell(7.8783, 10.4689, 16.068, 90, 95.147, 90))
      .ComputeNiggli();
  AddRecord(index, nullptr, "/data/typed.cif", MakeCell(16.02, 10.52, 7.84, 89.6, 95.5, 90.3))
      .ComputeNiggli();
  index.Save(env.Home() + "index.dat");
  Build();
  auto* anySetting = Find<QCheckBox>("cbAnySetting");
  EXPECT_TRUE(anySetting->isChecked());  // ticked until the user unticks it
  EXPECT_EQ(anySetting->text(), "Any setting");

  Type({"16.02", "10.52", "7.84", "89.6", "95.5", "90.3"});
  Search();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|/data/typed.cif", "2|/data/p21n.cif"}));
  QAbstractItemModel* model = Find<QTableView>("lvList")->model();
  EXPECT_EQ(model->index(0, 2).data().toString(), "direct");
  EXPECT_EQ(model->index(1, 2).data().toString(), "other");

  auto* bar = Find<QLabel>("lSetting");
  Select(1);
  EXPECT_EQ(Found(),
            "Cell: a=7.8783, b=10.4689, c=16.0680; alpha=90.0000, beta=95.1470, gamma=90.0000;");
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(Find<QLabel>("lSetting")->text().toStdString(),
            "Setting: a=16.0680, b=10.4689, c=7.8783; alpha=90.0000, beta=95.1470, gamma=90.0000;");
  EXPECT_EQ(Find<QLabel>("lTransform")->text().toStdString(),
            "Transformation from the cell: (0 0 -1 / 0 -1 0 / -1 0 0)");
  Select(0);
  EXPECT_FALSE(bar->isVisible());

  // Unticked: exactly the four tests. The choice outlasts the window.
  anySetting->click();
  Search();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|/data/typed.cif"}));
  molDraw.reset();
  window.reset();
  Build();
  EXPECT_FALSE(Find<QCheckBox>("cbAnySetting")->isChecked());
}

TEST_F(CellSearchTest, SelectingAHitShowsItsCellsAndLetsGoOfTheOpenedFile) {
  WriteHomeIndex();
  TdlgMain& main = Build();
  Type({"10", "10", "10", "90", "90", "90"});
  Search();
  Select(0);
  EXPECT_EQ(Found(),
            "Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
            "gamma=90.0000;");
  EXPECT_EQ(Niggli(),
            "Niggli Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, "
            "beta=90.0000, gamma=90.0000;");

  // The text pane holds the file of the first hit; moving on empties it.
  main.mMemo->setPlainText("the text of Cubic.cif");
  main.sbView->setEnabled(true);
  Select(1);
  EXPECT_TRUE(main.mMemo->toPlainText().isEmpty());
  EXPECT_FALSE(main.sbView->isEnabled());
  EXPECT_EQ(Found(),
            "Cell: a=10.0500, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
            "gamma=90.0000;");

  // A file of one empty line leaves the pane looking empty, yet it is shown: letting go
  // of its row lets go of it and of the XP button too.
  const std::string blank = env.Root() + "blank.cif";
  test::WriteFile(blank, "\n");
  Select(0);
  main.OpenFile(blank);
  ASSERT_TRUE(main.sbView->isEnabled());
  ASSERT_TRUE(main.mMemo->document()->isEmpty());
  Select(1);
  EXPECT_FALSE(main.sbView->isEnabled());

  // A hit without a cell record leaves the labels; the pane goes with the cell hit
  // that was let go.
  main.Results().AddNamedRow("/data/structure-only.res");
  main.mMemo->setPlainText("the text of x1.cif");
  Select(2);
  EXPECT_TRUE(main.mMemo->toPlainText().isEmpty());
  EXPECT_EQ(Found(),
            "Cell: a=10.0500, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
            "gamma=90.0000;");
  // Letting go of that row does nothing either.
  main.mMemo->setPlainText("still here");
  Select(0);
  EXPECT_EQ(main.mMemo->toPlainText(), "still here");
  EXPECT_EQ(Found(),
            "Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
            "gamma=90.0000;");
  // A new search removes the rows without touching the pane or the labels.
  Search();
  EXPECT_EQ(main.mMemo->toPlainText(), "still here");
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Found(),
            "Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
            "gamma=90.0000;");
}

TEST_F(CellSearchTest, UpdateCellInformationShowsTheTypedCell) {
  Build();
  Type({"10", "10", "10", "90", "90", "90"});
  QTest::mouseClick(Find<QToolButton>("sbUpdateCell"), Qt::LeftButton);
  EXPECT_EQ(Found(),
            "Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
            "gamma=90.0000;");
  // Changing the lattice updates at once.
  Find<QComboBox>("cbLattice")->setCurrentIndex(3);  // F
  EXPECT_EQ(Niggli(),
            "Niggli Cell: a=7.0711, b=7.0711, c=7.0711; alpha=60.0000, beta=60.0000, "
            "gamma=60.0000;");
  // With a field empty, nothing happens, silently.
  Find<QLineEdit>("eAC")->setText("");
  Find<QComboBox>("cbLattice")->setCurrentIndex(1);  // I
  EXPECT_EQ(Niggli(),
            "Niggli Cell: a=7.0711, b=7.0711, c=7.0711; alpha=60.0000, beta=60.0000, "
            "gamma=60.0000;");
  // A cell that cannot be reduced shows why and leaves the labels.
  Find<QLineEdit>("eAC")->setText("0");
  QTest::mouseClick(Find<QToolButton>("sbUpdateCell"), Qt::LeftButton);
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{"Cannot evaluate the niggli cell..."});
  EXPECT_EQ(Niggli(),
            "Niggli Cell: a=7.0711, b=7.0711, c=7.0711; alpha=60.0000, beta=60.0000, "
            "gamma=60.0000;");
  EXPECT_TRUE(frontEnd.ProgressCalls.empty());
}

TEST_F(CellSearchTest, CancelInTheProgressWindowListsTheHitsFoundSoFar) {
  // 45 structures of which the first and the 31st match, and a matching member.
  TCifIndex index;
  for (int i = 0; i < 45; ++i)
    AddRecord(index, nullptr, "/data/s" + std::to_string(i) + ".cif",
              i % 30 == 0 ? MakeCell(10, 10, 10, 90, 90, 90) : MakeCell(20, 21, 22, 90, 90, 90))
        .ComputeNiggli();
  TZipFile& zip = AddArchive(index, "/data/set.zip");
  AddRecord(zip.Members, &zip, "m.cif", MakeCell(10, 10, 10, 90, 90, 90)).ComputeNiggli();
  index.Save(env.Home() + "index.dat");

  TdlgMain& main = Build();
  TQtFrontEnd qt;  // the real progress window, over the recording front end
  Type({"10", "10", "10", "90", "90", "90"});
  // Runs at the query's first checkpoint, while the progress window shows.
  bool disabledMeanwhile = false, cancelled = false;
  QTimer::singleShot(0, [&] {
    disabledMeanwhile = !main.isEnabled();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "dlgProgress" && window->isVisible())
        if (auto* cancel = window->findChild<QPushButton*>("bbCancel")) {
          cancel->click();
          cancelled = true;
        }
  });
  main.bbSearchClick();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_EQ(Rows(), std::vector<std::string>{"1|/data/s0.cif"});
  EXPECT_TRUE(main.isEnabled());
}

// The columns after the name, their sort by a click on the header, the number of hits
// in the info bar, and Enter in a cell field as the Search button.
TEST_F(CellSearchTest, HitsShowTheirCellsSortByTheHeaderAndAreCounted) {
  WriteHomeIndex();
  TdlgMain& main = Build();
  main.resize(1600, 600);
  QCoreApplication::processEvents();
  auto* hits = Find<QLabel>("lHits");
  EXPECT_EQ(hits->text(), "");
  Type({"10", "10", "10", "90", "90", "90"});
  QTest::keyClick(Find<QLineEdit>("eAC"), Qt::Key_Return);
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"1|/data/Cubic.cif", "2|work/x1.cif{/data/set.zip}"}));
  EXPECT_EQ(hits->text(), "2 hits");
  QAbstractItemModel* model = Find<QTableView>("lvList")->model();
  auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
  EXPECT_EQ(cell(1, TResultModel::ColA), "10.0500");
  EXPECT_EQ(cell(1, TResultModel::ColVolume), "1005.00");
  EXPECT_EQ(cell(1, TResultModel::ColLattice), "P");
  EXPECT_EQ(cell(1, TResultModel::ColArchive), "/data/set.zip");
  EXPECT_EQ(cell(0, TResultModel::ColArchive), "");
  EXPECT_EQ(cell(0, TResultModel::ColSetting), "direct");

  // Clicks on the header of a: ascending, then descending; the selection stays with
  // its hit and the info bar with its cell.
  auto* list = Find<QTableView>("lvList");
  QHeaderView* header = list->horizontalHeader();
  auto clickHeader = [&](int column) {
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  Select(0);
  const std::string cubic = Found();
  clickHeader(TResultModel::ColA);
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"1|/data/Cubic.cif", "2|work/x1.cif{/data/set.zip}"}));
  clickHeader(TResultModel::ColA);
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"2|work/x1.cif{/data/set.zip}", "1|/data/Cubic.cif"}));
  ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1);
  EXPECT_EQ(Found(), cubic);
  // The next search comes sorted the same way.
  Search();
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"2|work/x1.cif{/data/set.zip}", "1|/data/Cubic.cif"}));
  clickHeader(TResultModel::ColNumber);
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"1|/data/Cubic.cif", "2|work/x1.cif{/data/set.zip}"}));

  Type({"8", "10", "12", "90", "90", "90"});
  Search();
  EXPECT_EQ(hits->text(), "1 hit");
  Type({"30", "30", "30", "90", "90", "90"});
  QTest::keyClick(Find<QLineEdit>("eDev"), Qt::Key_Return);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(hits->text(), "No structure found");
}

TEST_F(CellSearchTest, AMillionRowsFillTheListInOneGo) {
  TdlgMain& main = Build();
  TCifIndex index;
  TCifHits hits;
  for (int i = 0; i < 1'000'000; ++i) {
    index.Files.push_back(std::make_unique<TCifFile>());
    hits.push_back(index.Files.back().get());
  }
  index.Files.back()->FileName = "/data/last.cif";
  main.Results().AddHits(hits);
  auto* list = Find<QTableView>("lvList");
  list->scrollToBottom();
  Select(999'999);
  EXPECT_EQ(list->model()->index(999'999, 0).data().toString(), "1000000");
  EXPECT_EQ(list->model()->index(999'999, 1).data().toString(), "/data/last.cif");
  main.ClearResultList();

  // Numbers of five digits widen the "#" column so that none is cut off.
  auto* header = list->horizontalHeader();
  EXPECT_EQ(header->sectionSize(TResultModel::ColNumber), 30);
  for (int i = 0; i < 10'000; ++i) main.AddHit(index.Files[static_cast<std::size_t>(i)].get());
  EXPECT_GE(header->sectionSize(TResultModel::ColNumber),
            list->fontMetrics().horizontalAdvance("10000"));
}

}  // namespace
}  // namespace karven
