// The pictures on a desktop of two screens, the second at twice the density of the
// first (two_screens.json): a window moved from one to the other draws its picture
// again at the density of the screen it is on.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QWindow>

#include "app/main_window_fixture.h"
#include "app/moldraw.h"
#include "app/search_dialog.h"
#include "support/cells.h"
#include "support/shared_data.h"
#include "support/temp_env.h"

namespace karven {
namespace {

using ScreensTest = MainWindowTest;

// The screen of `widget`'s window and the other one.
std::pair<QScreen*, QScreen*> ScreensOf(QWidget& widget) {
  // The window handle exists only once the widget has a native window, so both tests wait for
  // exposure before calling this. The other screen is the first in the list that differs from the
  // current one; with a single screen it is nullptr, which the callers assert against.
  QScreen* at = widget.windowHandle()->screen();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != at) return {at, screen};
  return {at, nullptr};
}

TEST_F(ScreensTest, AMoleculeWindowMovedToADenserScreenDrawsAgainAtItsDensity) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run with two_screens.json";
  const std::string path = env.Root() + "chain.res";
  test::WriteFile(path, ChainIns);
  TdlgMain& main = Build();
  main.AddHit(&test::AddRecord(main.Workspace().CellIndex, nullptr, path,
                               test::MakeCell(10, 10, 10, 90, 90, 90)));
  main.lvList->selectRow(0);
  // The action opens the selected hit, so the row has to be selected first.
  main.miOpenHit->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgMolDraw));
  // The first pass moves the window to the other screen and the second brings it back, so the
  // picture has to follow the density both up and down.
  for (int move = 0; move < 2; ++move) {
    SCOPED_TRACE(move);
    auto [from, to] = ScreensOf(*dlgMolDraw);
    ASSERT_NE(to, nullptr);
    // With equal ratios the checks below would pass even if nothing had been redrawn.
    ASSERT_NE(from->devicePixelRatio(), to->devicePixelRatio());
    dlgMolDraw->windowHandle()->setScreen(to);
    // Lets the events queued by the move be handled before the picture is checked.
    QCoreApplication::processEvents();
    const qreal ratio = to->devicePixelRatio();
    EXPECT_EQ(dlgMolDraw->devicePixelRatioF(), ratio);
    EXPECT_EQ(main.Bitmap().DevicePixelRatio(), ratio);
    const QImage& image = main.Bitmap().Image();
    EXPECT_EQ(image.size(),
              QSize(qRound(main.Bitmap().Width() * ratio), qRound(main.Bitmap().Height() * ratio)));
    // Drawn again, not left cleared: the molecule's pixels are there.
    int inked = 0;
    // The top left pixel stands for the background, so a picture of one colour counts zero.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_GT(inked, 0);
  }
}

TEST_F(ScreensTest, TheSearchDialogMovedToADenserScreenDrawsItsQueryAgainAtItsDensity) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run with two_screens.json";
  KARVEN_REQUIRE_SHARED_DATA(data);
  TdlgMain& main = Build();
  main.miSearch->trigger();
  ASSERT_NE(dlgSearch, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgSearch));
  // The Paste button reads the clipboard, so the text must be there before the click.
  QGuiApplication::clipboard()->setText(
      QString::fromStdString(test::ReadFile(data + "structures/mol/first_200.props_165.mol")));
  QTest::mouseClick(dlgSearch->sbPaste, Qt::LeftButton);
  // This reference is kept over both moves, while the image is fetched again after each.
  TImageCanvas& bitmap = dlgSearch->QueryBitmap();
  for (int move = 0; move < 2; ++move) {
    SCOPED_TRACE(move);
    auto [from, to] = ScreensOf(*dlgSearch);
    ASSERT_NE(to, nullptr);
    dlgSearch->windowHandle()->setScreen(to);
    QCoreApplication::processEvents();
    const qreal ratio = to->devicePixelRatio();
    EXPECT_EQ(bitmap.DevicePixelRatio(), ratio);
    const QImage& image = bitmap.Image();
    // Width and height are in logical pixels: a canvas of 289 by 249 needs an image of 578 by 498
    // at ratio 2.
    EXPECT_EQ(image.size(), QSize(qRound(bitmap.Width() * ratio), qRound(bitmap.Height() * ratio)));
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_GT(inked, 0);
  }
}

}  // namespace
}  // namespace karven
