// Helpers for driving modal windows in GUI tests.
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace karven::test {

void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  auto* waited = new QElapsedTimer;
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, waited, act = std::move(act), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && waited->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    delete waited;
    if (modal == nullptr)
      ADD_FAILURE() << "no modal window showed";
    else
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

}  // namespace karven::test
