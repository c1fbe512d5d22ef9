// Helpers for driving modal windows in GUI tests.
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "app/progress.h"

namespace karven::test {

void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  auto* waited = new QElapsedTimer;
  waited->start();
  auto reported = std::make_shared<bool>(false);
  QObject::connect(timer, &QTimer::timeout, [=, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      // A window that shows late must still be closed, or its exec() would wait
      // for ever: the watch goes on after the failure is recorded.
      if (!*reported && waited->elapsed() >= timeoutMs) {
        *reported = true;
        ADD_FAILURE() << "no modal window showed within " << timeoutMs << " ms";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    delete waited;
    act(modal);
  });
  timer->start(10);
}

void WhenBoxShows(TShownBox& shown, QMessageBox::StandardButton press) {
  WhenModalShows([&shown, press](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shown = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    QTest::mouseClick(box->button(press), Qt::LeftButton);
  });
}

void ClickCancelThroughTheWindow(TdlgProgress& progress) {
  QWindow* window = progress.windowHandle();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QPoint centre = progress.bbCancel->mapTo(&progress, progress.bbCancel->rect().center());
  QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

TdlgProgress* LiveProgressWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<TdlgProgress*>(top); found != nullptr && found->isVisible())
      return found;
  return nullptr;
}

}  // namespace karven::test
