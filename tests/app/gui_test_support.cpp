// Helpers for driving modal windows in GUI tests.
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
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

}  // namespace karven::test
