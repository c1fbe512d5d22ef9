// The progress window's rules, the busy rule and the Qt front end's boxes.
#include "app/progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/busy_filter.h"
#include "app/qt_frontend.h"
#include "gui_test_support.h"

namespace karven {
namespace {

// A top-level window with a button and a field, standing for any window that could
// start a command.
struct TCommandWindow {
  // The children are placed by hand, as the window has no layout: the button keeps its default
  // place in the top left corner and the field goes below it, so the two do not overlap.
  TCommandWindow() : button(new QPushButton("Go", &window)), field(new QLineEdit(&window)) {
    field->move(0, 40);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.show();
  }
  // Sends real press and release events, which an event filter can drop. QPushButton::click()
  // would emit the signal without them and so pass the busy rule by.
  void Click() { QTest::mouseClick(button, Qt::LeftButton); }

  // Must stay declared before the two pointers: members are built in this order and both children
  // need a constructed parent. The window also deletes them, so the pointers own nothing.
  QWidget window;
  QPushButton* button;
  QLineEdit* field;
  // Counts the clicks that got through to the button's signal, not the attempts.
  int clicks = 0;
};

TEST(TdlgProgress, IsTheSmallToolWindowWithBarActionAndCancel) {
  TdlgProgress progress;
  progress.show();
  EXPECT_EQ(progress.windowTitle(), "Progress Window");
  EXPECT_EQ(progress.size(), QSize(395, 65));
  EXPECT_FALSE(progress.isModal());
  const Qt::WindowFlags flags = progress.windowFlags();
  // Compared under the mask because the window types share bits: Qt::Window is 0x1 and Qt::Tool is
  // 0xb, so a bare "flags & Qt::Tool" would be nonzero for an ordinary window too.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  // The three hints are or-ed together, so a single one of them being set fails the check.
  EXPECT_FALSE(
      flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint));

  ASSERT_EQ(progress.findChild<QProgressBar*>("pbBar"), progress.pbBar);
  EXPECT_EQ(progress.pbBar->height(), 16);
  EXPECT_EQ(progress.pbBar->minimum(), 0);
  EXPECT_EQ(progress.pbBar->maximum(), 100);
  ASSERT_EQ(progress.findChild<QLabel*>("stAction"), progress.stAction);
  EXPECT_EQ(progress.stAction->height(), 17);
  EXPECT_EQ(progress.stAction->text(), "Action");
  EXPECT_EQ(progress.stAction->frameShape(), QFrame::Box);
  ASSERT_EQ(progress.findChild<QPushButton*>("bbCancel"), progress.bbCancel);
  // The expected text is taken from Qt's own Cancel button, so the check holds whatever
  // translation or mnemonic Qt gives it.
  QDialogButtonBox standard(QDialogButtonBox::Cancel);
  EXPECT_EQ(progress.bbCancel->text(), standard.button(QDialogButtonBox::Cancel)->text());
  EXPECT_FALSE(progress.bbCancel->icon().isNull());
  for (QWidget* control :
       {static_cast<QWidget*>(progress.pbBar), static_cast<QWidget*>(progress.stAction),
        static_cast<QWidget*>(progress.bbCancel)}) {
    // Mapped into the window's coordinates, since a control's own position is relative to its
    // direct parent. The whole rectangle has to fit, not just its corner.
    const QRect place(control->mapTo(&progress, QPoint(0, 0)), control->size());
    EXPECT_TRUE(progress.rect().contains(place)) << control->objectName().toStdString();
  }
}

TEST(TdlgProgress, ShowDisablesTheRegisteredWindowsOnly) {
  QWidget first, second, other;
  TdlgProgress progress;
  progress.RegisterWindow(&first);
  progress.RegisterWindow(&second);
  EXPECT_TRUE(first.isEnabled());  // registering alone changes nothing
  progress.show();
  EXPECT_FALSE(first.isEnabled());
  EXPECT_FALSE(second.isEnabled());
  EXPECT_TRUE(other.isEnabled());
}

TEST(TdlgProgress, CancelEnablesTheWindowsOnceAndSetsTheFlagIfThereIsOne) {
  for (bool withFlag : {true, false}) {
    SCOPED_TRACE(withFlag ? "with cancel flag" : "without cancel flag");
    QWidget window;
    // Declared outside the inner block, as is the window, because the progress window holds a
    // pointer to it until that block ends.
    bool cancelled = false;
    {
      TdlgProgress progress;
      if (withFlag) progress.SetCancelFlag(&cancelled);
      progress.RegisterWindow(&window);
      progress.show();
      ASSERT_FALSE(window.isEnabled());
      QTest::mouseClick(progress.bbCancel, Qt::LeftButton);
      EXPECT_TRUE(window.isEnabled());
      // Without a flag the variable was never handed over, so it has to stay false while Cancel
      // still enables the window.
      EXPECT_EQ(cancelled, withFlag);
      EXPECT_TRUE(progress.isVisible());  // stays until the operation frees it
      // The list is empty now: neither a second Cancel nor freeing enables it again.
      window.setEnabled(false);
      progress.bbCancelClick();
      EXPECT_FALSE(window.isEnabled());
    }
    // The progress window has been destroyed by now. Had its destructor still known the window, it
    // would have enabled it again.
    EXPECT_FALSE(window.isEnabled());
  }
}

TEST(TdlgProgress, FreeingEnablesTheWindowsStillRegistered) {
  QWidget window;
  auto gone = std::make_unique<QWidget>();
  {
    TdlgProgress progress;
    progress.RegisterWindow(&window);
    progress.RegisterWindow(gone.get());
    progress.show();
    // Leaves the progress window with one registered window destroyed and one alive. Its
    // destructor, run at the end of this block, must cope with the first and still enable the
    // second.
    gone.reset();  // a registered window may go before the progress window
  }
  EXPECT_TRUE(window.isEnabled());
}

TEST(TdlgProgress, EscapeActsAsCancelAndKeepsTheWindow) {
  bool cancelled = false;
  TdlgProgress progress;
  progress.SetCancelFlag(&cancelled);
  progress.show();
  // An ordinary QDialog hides itself on Escape. Here the key has to set the flag as the button
  // does, and the window has to stay until its operation frees it.
  QTest::keyClick(&progress, Qt::Key_Escape);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(progress.isVisible());
}

TEST(TdlgProgress, SetActionShortensLongPathsToTheActionWidth) {
  TdlgProgress progress;
  progress.show();
  const QFontMetrics metrics(progress.font());
  const std::string shortPath = "/data/cifs/abc.cif";
  std::string longPath = "/home/crystallographer";
  // Grown by measured width, not by a count of letters, so that the path is over 780 pixels wide
  // and needs shortening in whatever font the test machine has.
  while (metrics.horizontalAdvance(QString::fromStdString(longPath)) <= 2 * 390)
    longPath += "/structures-of-the-year";
  longPath += "/final_refinement.cif";

  progress.SetAction(shortPath);  // the first text shows at once
  EXPECT_EQ(progress.stAction->text().toStdString(), shortPath);

  progress.SetAction(longPath);
  // The long path follows the first text at once, within the repaint interval, so it may still be
  // held back; flushing shows it without waiting.
  progress.FlushAction();
  const QString shown = progress.stAction->text();
  EXPECT_LE(metrics.horizontalAdvance(shown), TdlgProgress::ActionWidth);
  // The cut takes whole folders out of the front: "/.../" stands for them, and the last folder and
  // the file name survive intact.
  EXPECT_TRUE(shown.startsWith("/.../")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/structures-of-the-year/final_refinement.cif"))
      << shown.toStdString();
}

TEST(TdlgProgress, SetActionBetweenCheckpointsPaintsAtMostEveryInterval) {
  TdlgProgress progress;
  progress.show();
  progress.SetAction("/a/first.cif");
  QElapsedTimer since;
  since.start();
  progress.SetAction("/a/second.cif");
  progress.SetPosition(1);
  // On a slow machine the interval may already have passed, and then the second text may rightly
  // be showing. The old text is expected only if the calls were quick enough.
  if (since.elapsed() < TdlgProgress::ActionRepaintInterval) {
    EXPECT_EQ(progress.stAction->text(), "/a/first.cif");
  }
  // The first checkpoint after the interval shows the latest text.
  QTest::qWait(TdlgProgress::ActionRepaintInterval + 5);
  // No new SetAction is needed: moving the bar is a checkpoint as well, and it brings out the text
  // that was held back.
  progress.SetPosition(2);
  EXPECT_EQ(progress.stAction->text(), "/a/second.cif");
}

TEST(TdlgProgress, BarScalesCountsBeyondItsRange) {
  TdlgProgress progress;
  // Both counts exceed 2147483647, the largest value of the int that QProgressBar takes, so they
  // have to be scaled down. The test therefore checks the ratio, 3 of 6 thousand million being
  // 0.5, and not the bar's own numbers.
  progress.SetMax(6'000'000'000);
  progress.SetPosition(3'000'000'000);
  EXPECT_NEAR(double(progress.pbBar->value()) / progress.pbBar->maximum(), 0.5, 1e-6);
  // A small maximum after a huge one must drop the earlier scaling: 10 of 40 reaches the bar as
  // exactly these numbers.
  progress.SetMax(40);
  progress.SetPosition(10);
  EXPECT_EQ(progress.pbBar->maximum(), 40);
  EXPECT_EQ(progress.pbBar->value(), 10);
}

TEST(BusyRule, InputToOtherWindowsIsDroppedUntilTheLastProgressWindowIsFreed) {
  TCommandWindow command;
  // A first click with no progress window open shows that the button works, so the unchanged count
  // further down can be put down to the busy rule.
  command.Click();
  ASSERT_EQ(command.clicks, 1);

  auto outer = std::make_unique<TdlgProgress>();
  outer->RegisterWindow(&command.window);
  outer->show();
  auto inner = std::make_unique<TdlgProgress>();  // a nested operation's window
  inner->show();
  EXPECT_EQ(TBusyFilter::ProgressCount(), 2);

  // Cancel enables the window again while the operation is still finishing, but a
  // click queued on it must not start a second command, nor typing reach it.
  QTest::mouseClick(outer->bbCancel, Qt::LeftButton);
  // Needed for the next checks to mean anything: a disabled window would ignore the click and the
  // keys by itself, without the busy rule.
  ASSERT_TRUE(command.window.isEnabled());
  command.Click();
  QTest::keyClicks(command.field, "12");
  EXPECT_EQ(command.clicks, 1);
  EXPECT_EQ(command.field->text(), "");

  outer.reset();  // freed out of order: the inner one still counts
  command.Click();
  EXPECT_EQ(command.clicks, 1);

  inner.reset();
  EXPECT_EQ(TBusyFilter::ProgressCount(), 0);
  command.Click();
  // The field ends with "12" and not "1212": the keys typed while busy were discarded, not kept
  // for later.
  QTest::keyClicks(command.field, "12");
  EXPECT_EQ(command.clicks, 2);
  EXPECT_EQ(command.field->text(), "12");
}

TEST(TQtFrontEnd, ProgressAdapterFollowsTheProtocol) {
  TQtFrontEnd frontEnd;
  TCommandWindow command;
  bool cancelled = false;
  {
    // From here the test drives the window through the TProgress interface alone, and looks at the
    // real widget only to compare the outcome.
    std::unique_ptr<TProgress> progress = FrontEnd().CreateProgress();
    progress->SetCancelFlag(&cancelled);
    progress->RegisterWindow(&command.window);
    progress->Show();
    EXPECT_FALSE(command.window.isEnabled());
    progress->SetCaption("Updating");
    progress->SetMax(10);
    progress->SetPosition(5);
    progress->SetAction("/x/y.cif");

    // The interface does not give out its widget, so it is looked for: first as the active window,
    // then, as the platform may not have activated it, among all top-level windows.
    auto* window = qobject_cast<TdlgProgress*>(QApplication::activeWindow());
    if (window == nullptr)
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TdlgProgress*>(top)) window = found;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Updating");
    EXPECT_EQ(window->pbBar->maximum(), 10);
    EXPECT_EQ(window->pbBar->value(), 5);
    EXPECT_EQ(window->stAction->text(), "/x/y.cif");
    QTest::mouseClick(window->bbCancel, Qt::LeftButton);
    EXPECT_TRUE(cancelled);
    // Cancel was pressed but the progress object still lives, so the click is dropped. The same
    // click counts once the block has freed it.
    command.Click();
    EXPECT_EQ(command.clicks, 0);
  }
  command.Click();
  EXPECT_EQ(command.clicks, 1);
}

// Runs `operation` with its owner: the plain window, or the modal `dialog` over it
// while the dialog runs.
void RunFrom(bool fromModal, QWidget& window, QDialog& dialog,
             const std::function<void(QWidget*)>& operation) {
  if (!fromModal) {
    operation(&window);
    return;
  }
  // Queued before exec(), which blocks, and fired by the dialog's own event loop, so the operation
  // runs while the dialog is really modal. The reject() afterwards lets exec() return; without it
  // the test would hang. A failed ASSERT inside the operation leaves just the operation, so
  // reject() is still reached.
  QTimer::singleShot(0, &dialog, [&] {
    operation(&dialog);
    dialog.reject();
  });
  dialog.exec();
}

// A modal dialog blocks input to windows that are not its descendants, so a progress window opened
// from one could be visible and yet deaf to its Cancel button. Both kinds of owner run through the
// same operation.
TEST(TQtFrontEnd, CancelReachesAProgressWindowOverAModalDialogAsOverAPlainWindow) {
  TQtFrontEnd frontEnd;
  for (bool fromModal : {false, true}) {
    SCOPED_TRACE(fromModal ? "opened from a modal dialog" : "opened from a plain window");
    TCommandWindow command;
    QDialog dialog(&command.window);
    bool cancelled = false;
    const auto operation = [&](QWidget* owner) {
      // Owned by the lambda, so it is freed before RunFrom returns; the count of 0 checked at the
      // end relies on that.
      std::unique_ptr<TProgress> progress = OpenProgress(&cancelled, owner, "Updating");
      TdlgProgress* window = test::LiveProgressWindow();
      ASSERT_NE(window, nullptr);
      test::ClickCancelThroughTheWindow(*window);
      FrontEnd().ProcessMessages();
      EXPECT_TRUE(cancelled);
      EXPECT_TRUE(owner->isEnabled());
    };
    RunFrom(fromModal, command.window, dialog, operation);
    // Checked again out here because a failed ASSERT in the lambda returns early from it; this
    // also proves that the operation ran at all.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(TBusyFilter::ProgressCount(), 0);
  }
}

TEST(TQtFrontEnd, ABoxOfAnOperationCanBeAnsweredOverTheWindowItDisabled) {
  TQtFrontEnd frontEnd;
  for (bool fromModal : {false, true}) {
    SCOPED_TRACE(fromModal ? "opened from a modal dialog" : "opened from a plain window");
    TCommandWindow command;
    QDialog dialog(&command.window);
    // Both start as false, so a box that never appears fails the test too.
    bool answered = false, boxEnabled = false;
    const auto operation = [&](QWidget* owner) {
      bool cancelled = false;
      std::unique_ptr<TProgress> progress = OpenProgress(&cancelled, owner, "Updating");
      owner->activateWindow();  // the box's first choice of parent, now disabled
      // Set up before the question is asked, since AskQuestion does not return until its box has
      // been answered.
      test::WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        boxEnabled = box->isEnabled();
        // A disabled box would ignore the click and the question would wait for ever. Closing it
        // from code lets the test end and report the failure through boxEnabled.
        if (boxEnabled) {
          QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        } else {
          box->done(QMessageBox::No);  // what no user could do
        }
      });
      answered = AskQuestion("Go on?");
    };
    RunFrom(fromModal, command.window, dialog, operation);
    EXPECT_TRUE(boxEnabled);
    EXPECT_TRUE(answered);
  }
}

TEST(TQtFrontEnd, MessageBoxShowsCaptionTextIconAndReturnsTheButton) {
  struct TCase {
    TMsgIcon icon;
    TMsgButtons buttons;
    QMessageBox::Icon boxIcon;
    QMessageBox::StandardButton press;
    TMsgResult result;
  };
  // The question appears twice, once for each answer, to show that the result follows the button
  // pressed and not the kind of box.
  const TCase cases[] = {
      {TMsgIcon::None, TMsgButtons::Ok, QMessageBox::NoIcon, QMessageBox::Ok, TMsgResult::Ok},
      {TMsgIcon::Error, TMsgButtons::Ok, QMessageBox::Critical, QMessageBox::Ok, TMsgResult::Ok},
      {TMsgIcon::Warning, TMsgButtons::Ok, QMessageBox::Warning, QMessageBox::Ok, TMsgResult::Ok},
      {TMsgIcon::Information, TMsgButtons::Ok, QMessageBox::Information, QMessageBox::Ok,
       TMsgResult::Ok},
      {TMsgIcon::Question, TMsgButtons::YesNo, QMessageBox::Question, QMessageBox::Yes,
       TMsgResult::Yes},
      {TMsgIcon::Question, TMsgButtons::YesNo, QMessageBox::Question, QMessageBox::No,
       TMsgResult::No},
  };
  TQtFrontEnd frontEnd;
  // Boxes that a long operation shows must stay answerable while it runs.
  TdlgProgress busy;
  busy.show();
  for (const TCase& c : cases) {
    // Names the failing row by one number: the tens come from Qt's icon, 4 for a question, and the
    // result added to them tells the two question rows apart.
    SCOPED_TRACE(static_cast<int>(c.boxIcon) * 10 + static_cast<int>(c.result));
    test::TShownBox shown;
    test::WhenBoxShows(shown, c.press);
    const TMsgResult result =
        FrontEnd().MessageBox("Cannot open x.cif", "Error", c.icon, c.buttons);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shown.Caption, "Error");
    EXPECT_EQ(shown.Text, "Cannot open x.cif");
    EXPECT_EQ(shown.Icon, c.boxIcon);
    // Ok is wrapped because both branches need one type: a lone button is an enum value, while Yes
    // | No is already a set of flags.
    EXPECT_EQ(shown.Buttons, c.buttons == TMsgButtons::Ok
                                 ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                 : QMessageBox::Yes | QMessageBox::No);
  }
}

TEST(TQtFrontEnd, EnterInAQuestionAnswersNo) {
  TQtFrontEnd frontEnd;
  bool noIsDefault = false;
  test::WhenModalShows([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // Read while the box still exists, before the key closes it. The false answer alone would not
    // prove that No was the default button.
    noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(AskQuestion("Are you sure to clear the index?"), false);
  EXPECT_TRUE(noIsDefault);
}

}  // namespace
}  // namespace karven
