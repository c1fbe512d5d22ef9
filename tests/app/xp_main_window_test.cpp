// The XP button of the main window on a real X server: a hit opened by a double
// click goes to the stand-in viewer found through "SXTL" and the search path.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTableView>
#include <QToolButton>
#include <filesystem>

#include "app/main_window_fixture.h"
#include "app/xp_handover.h"
#include "platform/folders.h"
#include "support/cells.h"

namespace karven {
namespace {

namespace fs = std::filesystem;

// Links the xp_recorder program as "xp" into a temporary folder, names that folder in SXTL and
// tells it through KARVEN_XP_RECORD where to write. The window then gets a single hit for a small
// .res file, and choosing that hit is what enables the button. What the recorder noted is read
// back from disk and compared with the expected commands.
class XpButtonTest : public MainWindowTest {};

TEST_F(XpButtonTest, TheOpenedFileGoesToXpWithTheFourCommands) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs X11 (run under Xvfb)";
  const std::string xpFolder = env.Root() + "sxtl";
  fs::create_directories(xpFolder);
  fs::create_symlink(ProgramFolder() + "xp_recorder", xpFolder + "/xp");
  env.Set("SXTL", (xpFolder + "/").c_str());
  const std::string record = env.Root() + "record";
  env.Set("KARVEN_XP_RECORD", record.c_str());
  const std::string file = env.Root() + "data/chain.res";
  test::WriteFile(file, "TITL chain\nCELL 0.7 10 10 10 90 90 90\nSFAC C\nC1 1 0 0 0\nEND\n");

  TdlgMain& main = Build();
  ASSERT_TRUE(main.sbView->isVisible());
  EXPECT_FALSE(main.sbView->isEnabled());
  main.AddHit(&test::AddRecord(main.Workspace().CellIndex, nullptr, file,
                               test::MakeCell(10, 10, 10, 90, 90, 90)));
  main.lvList->selectRow(0);
  main.lvListDblClick(main.lvList->model()->index(0, 1));
  ASSERT_TRUE(main.sbView->isEnabled());
  QTest::mouseClick(main.sbView, Qt::LeftButton);

  EXPECT_TRUE(frontEnd.Messages.empty());
  // The recorder writes in its own time after the click, so its file is polled for up to five
  // seconds until all four commands stand there in this order.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return test::ReadFileIfThere(record) == "fmol/n\nuniq\nmpln/n\nproj\n"; }, 5000))
      << "received: " << test::ReadFileIfThere(record);
  // Read only after the commands have arrived; its first line has to be the bare file name,
  // without the data folder.
  const std::string args = test::ReadFile(record + ".args");
  EXPECT_EQ(args.substr(0, args.find('\n')), "chain.res");
}

}  // namespace
}  // namespace karven
