// Opening a hit as a user does: its text in the pane, its molecule in the molecule
// window, turning it with the mouse, saving the pane.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "app/gui_test_support.h"
#include "app/main_window_fixture.h"
#include "app/moldraw.h"
#include "app/path_text.h"
#include "app/result_model.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/cells.h"
#include "support/shared_data.h"
#include "tools/test_archives.h"

namespace karven {
namespace {

namespace fs = std::filesystem;

using test::AddArchive;
using test::AddRecord;
using test::MakeCell;

// Three atoms of a small SHELX result: C1-C2-O1 along a bent chain.
constexpr const char* ResText =
    "TITL chain in P1 @ test\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "LATT -1\n"
    "SFAC C H O\n"
    "C1 1 0.10 0.10 0.10 11.0 0.05\n"
    "C2 1 0.25 0.10 0.10 11.0 0.05\n"
    "O1 3 0.30 0.22 0.10 11.0 0.05\n"
    "END\n";

class ViewerTest : public MainWindowTest {
 protected:
  // The main window with one row for `path`, as a cell search would list it.
  TdlgMain& BuildWithHit(const std::string& path) {
    TdlgMain& main = Build();
    main.AddHit(
        &AddRecord(main.Workspace().CellIndex, nullptr, path, MakeCell(10, 10, 10, 90, 90, 90)));
    return main;
  }

  // Double-clicks the first row of the result list.
  void DoubleClickFirstRow() {
    auto* list = Find<QTableView>("lvList");
    list->selectRow(0);
    const QRect cell = list->visualRect(list->model()->index(0, 1));
    // A double click is a press, a release and a second press that Qt reports as
    // a double click.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  }

  // Pixels of the drawn picture that are not white.
  int InkedPixels() {
    const QImage& image = window->Bitmap().Image();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return inked;
  }

  // Saves the text pane through the Save dialog into `path`; the proposed name is
  // returned.
  QString SaveAs(const std::string& path) {
    return SaveAsText(QFile::decodeName(QByteArray::fromStdString(path)));
  }
  // The same with the path typed as `path`.
  QString SaveAsText(const QString& path) {
    return AnswerFileDialog(
        path, [this] { QTest::mouseClick(Find<QToolButton>("sbSaveAs"), Qt::LeftButton); });
  }

  // Runs `open`, which shows a file dialog, and answers it with `path`; the name the
  // dialog proposed is returned.
  QString AnswerFileDialog(const std::string& path, const std::function<void()>& open) {
    return AnswerFileDialog(QFile::decodeName(QByteArray::fromStdString(path)), open);
  }
  QString AnswerFileDialog(const QString& path, const std::function<void()>& open) {
    // The dialog lists its folder in a thread of its own and may still be busy with it
    // when it first shows, so the name is typed and Save pressed again until it closes.
    QString proposed;
    bool first = true;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      if (first) proposed = name->text();
      first = false;
      name->setText(path);
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    typist.start(50);
    open();
    EXPECT_FALSE(first) << "no file dialog showed";
    return proposed;
  }
};

TEST_F(ViewerTest, DoubleClickShowsTheTextAndTheMolecule) {
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ResText);
  TdlgMain& main = BuildWithHit(path);
  env.Set("SXTL", "/opt/xp");
  DoubleClickFirstRow();

  EXPECT_TRUE(frontEnd.Messages.empty()) << frontEnd.MessageTexts().front();
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", ResText);
  EXPECT_TRUE(main.sbView->isEnabled());
  EXPECT_EQ(main.Workspace().CurrentFile, path);
  ASSERT_TRUE(dlgMolDraw->isVisible());
  EXPECT_EQ(dlgMolDraw->windowTitle(), "KARVEN: CHAIN IN P1 ");
  ASSERT_EQ(main.Organiser().Molecules.size(), 1u);
  EXPECT_EQ(main.Organiser().Molecules[0]->Atoms.size(), 3u);
  EXPECT_EQ(main.Organiser().Molecules[0]->Bonds.size(), 2u);
  EXPECT_GT(InkedPixels(), 100);
  // The window shows the picture.
  const QImage shown = dlgMolDraw->grab().toImage();
  EXPECT_EQ(shown.pixel(dlgMolDraw->width() / 2, 0), qRgb(255, 255, 255));

  // A second file replaces the first molecule.
  main.Workspace().CellIndex.Files.front()->FileName = env.Root() + "none.res";
  DoubleClickFirstRow();
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{MsgCannotFindFile + ("\n" + env.Root()) + "none.res"});
  EXPECT_FALSE(main.sbView->isEnabled());
  // The pane keeps the earlier file, and Save As now proposes the missing one's name
  // but writes the file shown, byte for byte.
  EXPECT_EQ(main.Workspace().CurrentFile, env.Root() + "none.res");
  EXPECT_EQ(SaveAs(env.Root() + "kept.txt"), "none.res");
  EXPECT_EQ(test::ReadFile(env.Root() + "kept.txt"), ResText);
}

TEST_F(ViewerTest, TheMouseTurnsAndZoomsThePicture) {
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ResText);
  TdlgMain& main = BuildWithHit(path);
  DoubleClickFirstRow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgMolDraw));
  const QImage before = main.Bitmap().Image().copy();
  // The chain is short: the fit gave the largest zoom.
  EXPECT_EQ(main.Organiser().Zoom, 100);
  main.Organiser().Zoom = 20;

  QTest::mousePress(dlgMolDraw, Qt::LeftButton, {}, QPoint(100, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), dlgMolDraw->mapToGlobal(QPointF(140, 100)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(dlgMolDraw, &move);
  QTest::mouseRelease(dlgMolDraw, Qt::LeftButton, {}, QPoint(140, 100));
  EXPECT_EQ(main.Organiser().Basis.AngleY, 40);
  EXPECT_NE(main.Bitmap().Image(), before);

  QTest::mousePress(dlgMolDraw, Qt::RightButton, {}, QPoint(100, 100));
  QMouseEvent up(QEvent::MouseMove, QPointF(100, 90), dlgMolDraw->mapToGlobal(QPointF(100, 90)),
                 Qt::NoButton, Qt::RightButton, {});
  QApplication::sendEvent(dlgMolDraw, &up);
  QTest::mouseRelease(dlgMolDraw, Qt::RightButton, {}, QPoint(100, 90));
  EXPECT_NEAR(main.Organiser().Zoom, 21, 1e-9);
  EXPECT_FALSE(main.Organiser().Dragging);

  // The wheel zooms as the right button: a notch as a drag of WheelNotchPixels.
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(100, 100), dlgMolDraw->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dlgMolDraw, &event);
  };
  const QImage unzoomed = main.Bitmap().Image().copy();
  wheel(120);
  EXPECT_NEAR(main.Organiser().Zoom, 21 + TdlgMolDraw::WheelNotchPixels * 0.1, 1e-9);
  EXPECT_NE(main.Bitmap().Image(), unzoomed);
  wheel(-240);
  EXPECT_NEAR(main.Organiser().Zoom, 21 - TdlgMolDraw::WheelNotchPixels * 0.1, 1e-9);

  // A new size refits the picture to the window.
  dlgMolDraw->resize(300, 200);
  QApplication::processEvents();
  EXPECT_EQ(main.Bitmap().Width(), 300);
  EXPECT_EQ(main.Bitmap().Height(), 200);
  EXPECT_EQ(main.Organiser().Zoom, main.Organiser().FittedZoom());
  EXPECT_LT(main.Organiser().Zoom, 100);  // the turned chain's discs need the room
}

TEST_F(ViewerTest, AFileWithoutAtomsSaysWhyInTheWindow) {
  const std::string several = env.Root() + "two.res", loopless = env.Root() + "cell-only.cif",
                    chain = env.Root() + "chain.res";
  test::WriteFile(several, std::string(ResText) + ResText);
  test::WriteFile(loopless,
                  "data_x\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                  "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n");
  test::WriteFile(chain, ResText);
  TdlgMain& main = BuildWithHit(several);
  DoubleClickFirstRow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgMolDraw));
  EXPECT_TRUE(dlgMolDraw->Notice().contains("several data sets"))
      << dlgMolDraw->Notice().toStdString();

  main.OpenFile(loopless);
  EXPECT_TRUE(dlgMolDraw->Notice().contains("no atom loop")) << dlgMolDraw->Notice().toStdString();

  // A file with atoms draws them, and the sentence goes.
  main.OpenFile(chain);
  EXPECT_TRUE(dlgMolDraw->Notice().isEmpty());
  EXPECT_GT(InkedPixels(), 0);
}

TEST_F(ViewerTest, UnderADarkPaletteThePictureIsDrawnOnItsBase) {
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ResText);
  TdlgMain& main = BuildWithHit(path);
  ASSERT_NE(dlgMolDraw, nullptr);
  QPalette dark = dlgMolDraw->palette();
  dark.setColor(QPalette::Base, QColor(0x20, 0x24, 0x28));
  dark.setColor(QPalette::Text, Qt::white);
  dlgMolDraw->setPalette(dark);
  DoubleClickFirstRow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgMolDraw));
  EXPECT_EQ(main.Bitmap().Image().pixel(0, 0), qRgb(0x20, 0x24, 0x28));
  EXPECT_GT(InkedPixels(), main.Bitmap().Width() * main.Bitmap().Height() / 2);
  // Outlines and faint bonds take the palette's text colour.
  EXPECT_EQ(main.Organiser().Ink, std::optional<TColour>(FromQColor(Qt::white)));
  // Back to a light palette: drawn again on white.
  dark.setColor(QPalette::Base, Qt::white);
  dlgMolDraw->setPalette(dark);
  EXPECT_EQ(main.Bitmap().Image().pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(ViewerTest, AtTwiceTheScaleThePictureHasTwiceThePixelsAcrossInTheSamePlaces) {
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ResText);
  TdlgMain& main = BuildWithHit(path);
  DoubleClickFirstRow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgMolDraw));
  // The bounding box of the drawn pixels.
  auto inked = [&] {
    const QImage& image = main.Bitmap().Image();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
  };
  main.Bitmap().SetSize(300, 200);
  main.Organiser().FitAndDraw();
  const QRect single = inked();
  ASSERT_FALSE(single.isEmpty());

  main.Bitmap().SetDevicePixelRatio(2);
  main.Bitmap().SetSize(300, 200);
  main.Organiser().FitAndDraw();
  EXPECT_EQ(main.Bitmap().Width(), 300);
  EXPECT_EQ(main.Bitmap().Image().size(), QSize(600, 400));
  EXPECT_EQ(main.Bitmap().Image().devicePixelRatio(), 2);
  const QRect twice = inked();
  for (const auto& [at2, at1] : {std::pair{twice.left(), single.left()},
                                 {twice.top(), single.top()},
                                 {twice.right(), single.right()},
                                 {twice.bottom(), single.bottom()}})
    EXPECT_NEAR(at2, 2 * at1, 3) << "1x " << single.x() << "," << single.y() << " "
                                 << single.width() << "x" << single.height();
}

TEST_F(ViewerTest, HitsThatCannotBeShown) {
  TdlgMain& main = Build();
  // A row without a cell record (a structure hit) opens nothing.
  main.Results().AddNamedRow("/data/found-by-structure.res");
  main.sbView->setEnabled(true);
  DoubleClickFirstRow();
  EXPECT_FALSE(main.sbView->isEnabled());
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(main.Workspace().CurrentFile, "");

  // A file that exists but cannot be read, even by root.
  main.ClearResultList();
  main.AddHit(&AddRecord(main.Workspace().CellIndex, nullptr, "/proc/self/mem",
                         MakeCell(10, 10, 10, 90, 90, 90)));
  DoubleClickFirstRow();
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{MsgCannotLoadForViewing + std::string("\n/proc/self/mem")});
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Error);
}

TEST_F(ViewerTest, AnArchiveMemberIsExtractedAndShown) {
  const std::string source = env.Root() + "src/";
  test::WriteFile(source + "sub/x.res", ResText);
  const std::string archive = env.Root() + "set.zip";
  ASSERT_TRUE(
      RunProgramAndWait("/bin/sh", {"-c", "cd '" + source + "' && zip -q -r '" + archive + "' sub"})
          .Succeeded());
  TdlgMain& main = Build();
  TZipFile& zip = AddArchive(main.Workspace().CellIndex, archive);
  main.AddHit(&AddRecord(zip.Members, &zip, "sub/x.res", MakeCell(10, 10, 10, 90, 90, 90)));
  // A copy left by an earlier archive under the same name must not be shown instead.
  test::WriteFile(main.Workspace().TempFolder + "sub/x.res", "TITL stale\n");
  DoubleClickFirstRow();

  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(main.Workspace().CurrentFile, main.Workspace().TempFolder + "sub/x.res");
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", ResText);
  EXPECT_EQ(main.Organiser().Molecules[0]->Atoms.size(), 3u);

  // Save As gets the member out as it is in the archive, without the lines logged since.
  main.AddToMemo(archive + "{sub/x.res}: Skipped - multi dataset");
  EXPECT_EQ(SaveAs(env.Root() + "member.res"), "x.res");
  EXPECT_EQ(test::ReadFile(env.Root() + "member.res"), ResText);

  // The desktop's application gets the extracted copy.
  std::vector<QUrl> opened;
  const auto restore = TdlgMain::OpenUrl;
  TdlgMain::OpenUrl = [&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  main.miOpenDefault->trigger();
  TdlgMain::OpenUrl = restore;
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), main.Workspace().TempFolder + "sub/x.res");
  EXPECT_TRUE(FileExists(main.Workspace().TempFolder + "sub/x.res"));

  // An archive that has gone leaves no copy to show.
  ASSERT_TRUE(std::remove(archive.c_str()) == 0);
  DoubleClickFirstRow();
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{MsgCannotFindFile + ("\nsub/x.res{" + archive) + "}"});
}

// Enter on a row opens it as a double click does; the copy key and the context menu
// act on the selected hit: a plain file and an archive's member.
TEST_F(ViewerTest, EnterOpensAHitAndTheListMenuActsOnIt) {
  const std::string path = env.Root() + "data/chain.res";
  test::WriteFile(path, ResText);
  TdlgMain& main = BuildWithHit(path);
  TZipFile& zip = AddArchive(main.Workspace().CellIndex, env.Root() + "zips/set.zip");
  main.AddHit(&AddRecord(zip.Members, &zip, "sub/x.res", MakeCell(10, 10, 10, 90, 90, 90)));
  std::vector<QUrl> opened;
  const auto restore = TdlgMain::OpenUrl;
  TdlgMain::OpenUrl = [&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  auto* list = Find<QTableView>("lvList");
  list->setFocus();
  list->selectRow(0);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(main.Workspace().CurrentFile, path);
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", ResText);
  EXPECT_TRUE(dlgMolDraw->isVisible());
  // Sorting moves the opened row without letting go of it: the pane keeps its file.
  list->sortByColumn(TResultModel::ColFileName, Qt::DescendingOrder);
  EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1);
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", ResText);
  list->sortByColumn(TResultModel::ColNumber, Qt::AscendingOrder);

  struct TCase {
    int row;
    const char* path;    // what Copy path puts on the clipboard, under the root
    const char* folder;  // what Open containing folder opens, under the root
  };
  for (const TCase& c :
       {TCase{0, "data/chain.res", "data"}, TCase{1, "sub/x.res{<root>zips/set.zip}", "zips"}}) {
    SCOPED_TRACE(c.row);
    list->selectRow(c.row);
    QString expected = QString::fromUtf8(c.path);
    expected.replace("<root>", QString::fromStdString(env.Root()));
    if (c.row == 0) expected.prepend(QString::fromStdString(env.Root()));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    QGuiApplication::clipboard()->clear();
    main.miCopyPath->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    opened.clear();
    main.miOpenFolder->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(env.Root() + c.folder)));
  }
  // Open is the double click's: the plain file again.
  list->selectRow(0);
  main.mMemo->clear();
  main.miOpenHit->trigger();
  EXPECT_EQ(main.mMemo->toPlainText().toStdString() + "\n", ResText);
  // The default application gets the file shown; a member without its archive, none.
  opened.clear();
  main.miOpenDefault->trigger();
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
  list->selectRow(1);
  opened.clear();
  main.miOpenDefault->trigger();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{MsgCannotFindFile + ("\nsub/x.res{" + env.Root()) +
                                     "zips/set.zip}"});
  TdlgMain::OpenUrl = restore;

  // The menu offers Run XP only while the XP button shows.
  QStringList captions;
  for (QAction* action : main.pmList->actions()) captions.append(action->text());
  EXPECT_EQ(captions.join('|').toStdString(),
            "Open|Copy path|Open containing folder|Open with the default application|"
            "Extract member to...|Run XP");
  const QPoint onRow = list->visualRect(list->model()->index(0, 1)).center();
  for (bool xp : {false, true}) {
    main.sbView->setVisible(xp);
    emit list->customContextMenuRequested(onRow);
    EXPECT_EQ(main.miRunXp->isVisible(), xp);
    EXPECT_TRUE(main.miOpenHit->isEnabled());
    main.pmList->hide();
  }
}

// The menu's acts that need a hit's file, on a plain file and on a member of a real
// archive: Copy path gives a member's extracted copy too, Extract member to... writes
// the member's bytes under a name of the user's choosing, and a drag carries the file.
TEST_F(ViewerTest, CopyPathExtractAndDragGiveTheHitsFileAMemberAsItsExtractedCopy) {
  const std::string plain = env.Root() + "data/chain.res";
  test::WriteFile(plain, ResText);
  const std::string archive = env.Root() + "zips/set.zip";
  test::WriteFile(archive, "");
  test::WriteArchive(archive, {{"sub/x.res", ResText}});
  TdlgMain& main = BuildWithHit(plain);
  TZipFile& zip = AddArchive(main.Workspace().CellIndex, archive);
  main.AddHit(&AddRecord(zip.Members, &zip, "sub/x.res", MakeCell(10, 10, 10, 90, 90, 90)));
  const std::string copy = main.Workspace().TempFolder + "sub/x.res";
  // A copy another archive left under the member's name never passes for it.
  test::WriteFile(copy, "TITL stale\n");
  auto* list = Find<QTableView>("lvList");
  EXPECT_TRUE(list->dragEnabled());
  const QPoint onRow = list->visualRect(list->model()->index(0, 1)).center();

  struct TCase {
    int row;
    std::string copied;   // what Copy path puts on the clipboard
    std::string dragged;  // the file a drag of the row carries
    bool extractOffered;
  };
  for (const TCase& c : {TCase{0, plain, plain, false},
                         TCase{1, "sub/x.res{" + archive + "}\n" + copy, copy, true}}) {
    SCOPED_TRACE(c.row);
    list->selectRow(c.row);
    emit list->customContextMenuRequested(onRow);
    EXPECT_EQ(main.miExtractMember->isVisible(), c.extractOffered);
    main.pmList->hide();
    test::WriteFile(copy, "TITL stale\n");
    QGuiApplication::clipboard()->clear();
    main.miCopyPath->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.copied);
    EXPECT_EQ(test::ReadFile(c.dragged), ResText);
    // The copy key keeps to the names, without extracting anything.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              c.row == 0 ? plain : "sub/x.res{" + archive + "}");

    test::WriteFile(copy, "TITL stale\n");
    std::unique_ptr<QMimeData> data(
        list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(c.dragged))});
    EXPECT_EQ(test::ReadFile(c.dragged), ResText);
  }
  EXPECT_TRUE(list->model()->flags(list->model()->index(1, 1)) & Qt::ItemIsDragEnabled);
  EXPECT_TRUE(list->model()->mimeTypes().contains("text/uri-list"));

  // Extract member to... proposes the member's own name and writes its bytes, under a
  // name beyond ASCII too.
  const std::string target = env.Root() + "out/\xc3\x85ngstr\xc3\xb6m.res";
  std::filesystem::create_directories(env.Root() + "out");
  list->selectRow(1);
  EXPECT_EQ(AnswerFileDialog(target, [&] { main.miExtractMember->trigger(); }), "x.res");
  EXPECT_EQ(test::ReadFile(target), ResText);
  EXPECT_TRUE(frontEnd.Messages.empty());

  // With its archive gone a member has no file: Copy path gives its name alone, a drag
  // nothing, and Extract says the file cannot be found.
  ASSERT_EQ(std::remove(archive.c_str()), 0);
  main.miCopyPath->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "sub/x.res{" + archive + "}");
  EXPECT_EQ(list->model()->mimeData(list->selectionModel()->selectedIndexes()), nullptr);
  AnswerFileDialog(env.Root() + "out/gone.res", [&] { main.miExtractMember->trigger(); });
  EXPECT_EQ(frontEnd.MessageTexts(), std::vector<std::string>{MsgCannotFindFile});
  EXPECT_FALSE(FileExists(env.Root() + "out/gone.res"));
}

// The molecule window stays above the main window only, as its tool window, and
// shows the picture with smooth edges.
TEST_F(ViewerTest, TheMoleculeWindowBelongsToTheMainWindowAndIsDrawnSmooth) {
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ResText);
  TdlgMain& main = BuildWithHit(path);
  EXPECT_EQ(dlgMolDraw->parentWidget(), &main);
  EXPECT_TRUE(dlgMolDraw->isWindow());
  EXPECT_EQ(dlgMolDraw->windowType(), Qt::Tool);
  EXPECT_FALSE(dlgMolDraw->windowFlags() & Qt::WindowStaysOnTopHint);
  DoubleClickFirstRow();
  ASSERT_TRUE(dlgMolDraw->isVisible());

  auto colours = [&] {
    const QImage& image = main.Bitmap().Image();
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    return seen.size();
  };
  // Smooth edges blend each colour into the background: many more shades than the
  // few colours of the atoms and bonds drawn with hard edges.
  main.Organiser().Basis.SetAngleY(30);  // bonds at slants, not along the axes
  main.Organiser().Draw();
  const std::size_t smooth = colours();
  main.Bitmap().SetAntialiased(false);
  main.Organiser().Draw();
  const std::size_t hard = colours();
  EXPECT_GT(smooth, 3 * hard) << smooth << " against " << hard;

  // The main window lets go of the molecule window as it goes; its maker still owns it.
  window.reset();
  EXPECT_EQ(dlgMolDraw, molDraw.get());
  EXPECT_EQ(dlgMolDraw->parentWidget(), nullptr);
  molDraw.reset();
  EXPECT_EQ(dlgMolDraw, nullptr);
}

TEST_F(ViewerTest, SaveAsWritesThePaneWithCrLfLines) {
  TdlgMain& main = Build();
  // Nothing opened yet: no name proposed, and an empty pane gives an empty file.
  EXPECT_EQ(SaveAs(env.Root() + "empty.txt"), "");
  EXPECT_TRUE(FileExists(env.Root() + "empty.txt"));
  EXPECT_EQ(test::ReadFile(env.Root() + "empty.txt"), "");

  main.AddToMemo("first line");
  main.AddToMemo("");
  main.AddToMemo("third, Å");
  SaveAs(env.Root() + "log.txt");
  EXPECT_EQ(test::ReadFile(env.Root() + "log.txt"), "first line\r\n\r\nthird, Å\r\n");

  // A file shown, then the pane cleared for the log of an update: the log is saved.
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ResText);
  main.OpenFile(path);
  main.ClearMemo();
  main.AddToMemo("update log");
  SaveAs(env.Root() + "update.txt");
  EXPECT_EQ(test::ReadFile(env.Root() + "update.txt"), "update log\r\n");
}

TEST_F(ViewerTest, TextInLatin1OrUtf8KeepsItsCharacters) {
  const std::string path = env.Root() + "names.cif";
  test::WriteFile(path, "_publ_author_name 'M\xfcller'\n_journal_name 'Z. f\xc3\xbcr'\n");
  TdlgMain& main = BuildWithHit(path);
  DoubleClickFirstRow();
  EXPECT_EQ(main.mMemo->toPlainText(),
            QString::fromUtf8("_publ_author_name 'Müller'\n_journal_name 'Z. für'"));
  // Saved, the file keeps its own bytes: Latin-1, UTF-8 and LF line ends alike.
  SaveAs(env.Root() + "saved.cif");
  EXPECT_EQ(test::ReadFile(env.Root() + "saved.cif"), test::ReadFile(path));
}

TEST_F(ViewerTest, SaveAsKeepsNamesThatAreNotUtf8ByteForByte) {
  const std::string folder = env.Root() + "M\xfcller/";
  fs::create_directories(folder);
  const std::string path = folder + "b\xe9ton.res";
  test::WriteFile(path, ResText);
  BuildWithHit(path);
  DoubleClickFirstRow();
  ASSERT_TRUE(frontEnd.Messages.empty()) << frontEnd.MessageTexts().front();
  // The file's own name is proposed; a path typed as the window shows it is written.
  const QString proposed = SaveAsText(PathText(folder + "copy-b\xe9ton.res"));
  EXPECT_EQ(PathBytes(proposed), "b\xe9ton.res");
  EXPECT_EQ(test::ReadFile(folder + "copy-b\xe9ton.res"), ResText);
  // Typed as Qt shows the folder (U+FFFD for the byte), it is found all the same.
  SaveAsText(QFile::decodeName(QByteArray::fromStdString(folder)) + "second.res");
  EXPECT_EQ(test::ReadFile(folder + "second.res"), ResText);
}

TEST_F(ViewerTest, RealStructureFilesAreShown) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  for (const char* name : {"structures/cif/1000007.cif", "structures/shelx/2240189.res",
                           "structures/mol/bzr_002.mol"}) {
    SCOPED_TRACE(name);
    if (!window) BuildWithHit(data + name);
    window->Workspace().CellIndex.Files.front()->FileName = data + name;
    DoubleClickFirstRow();
    EXPECT_TRUE(frontEnd.Messages.empty());
    EXPECT_FALSE(window->Organiser().Molecules[0]->Atoms.empty());
    EXPECT_GT(InkedPixels(), 200);
  }
}

// "Open with" on the desktop runs the program with the file as its only argument.
TEST_F(ViewerTest, AStructureFileAsTheOnlyArgumentIsShownAsAnOpenedHit) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  // The extension in any letter case, as a file manager passes the name.
  const std::string path = env.Root() + "SUCROSE.RES";
  test::WriteFile(path, test::ReadFile(data + "structures/shelx/sucrose_p1.res"));
  TdlgMain& main = Build({path});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.mMemo->document()->isEmpty(); }));

  EXPECT_TRUE(frontEnd.Messages.empty()) << frontEnd.MessageTexts().front();
  EXPECT_EQ(main.mMemo->toPlainText().section('\n', 0, 0), "TITL sucrose in P21");
  EXPECT_EQ(main.Workspace().CurrentFile, path);
  ASSERT_TRUE(dlgMolDraw->isVisible());
  EXPECT_EQ(dlgMolDraw->windowTitle(), "KARVEN: SUCROSE IN P21");
  ASSERT_EQ(main.Organiser().Molecules.size(), 1u);
  EXPECT_EQ(main.Organiser().Molecules[0]->Atoms.size(), 90u);
  EXPECT_GT(InkedPixels(), 200);
  EXPECT_EQ(SaveAs(env.Root() + "copy.res"), "SUCROSE.RES");
}

TEST_F(ViewerTest, ArgumentsThatNameNoStructureFileOpenNothing) {
  test::WriteFile(env.Root() + "notes.txt", ResText);
  test::WriteFile(env.Root() + "chain.res", ResText);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{env.Root() + "notes.txt"},
        {env.Root() + "chain.res", env.Root() + "chain.res"}}) {
    SCOPED_TRACE(arguments.size());
    molDraw.reset();
    window.reset();
    TdlgMain& main = Build(arguments);
    QTest::qWait(50);
    EXPECT_TRUE(frontEnd.Messages.empty());
    EXPECT_TRUE(main.mMemo->document()->isEmpty());
    EXPECT_FALSE(dlgMolDraw->isVisible());
  }
  // A structure file that is not there is reported.
  molDraw.reset();
  window.reset();
  TdlgMain& main = Build({env.Root() + "gone.cif"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frontEnd.Messages.empty(); }));
  EXPECT_EQ(frontEnd.MessageTexts(),
            std::vector<std::string>{"Cannot find the file " + env.Root() + "gone.cif."});
  EXPECT_FALSE(main.sbView->isEnabled());
  EXPECT_FALSE(dlgMolDraw->isVisible());
}

}  // namespace
}  // namespace karven
