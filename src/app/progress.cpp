// TdlgProgress: bar, action text and Cancel for one long operation.
#include "app/progress.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <limits>

#include "app/busy_filter.h"
#include "platform/minimize_name.h"

namespace karven {

namespace {
// Client area and control heights of the window, in pixels.
constexpr int ClientWidth = 395, ClientHeight = 65;
constexpr int BarHeight = 16, ActionHeight = 17;
}  // namespace

TdlgProgress::TdlgProgress()
    : QDialog(nullptr,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("dlgProgress");
  setWindowTitle("Progress Window");
  setModal(false);
  setFixedSize(ClientWidth, ClientHeight);

  pbBar = new QProgressBar(this);
  pbBar->setObjectName("pbBar");
  pbBar->setRange(0, 100);
  pbBar->setValue(0);
  pbBar->setTextVisible(false);
  pbBar->setGeometry(0, 0, ClientWidth, BarHeight);

  stAction = new QLabel("Action", this);
  stAction->setObjectName("stAction");
  stAction->setFrameStyle(QFrame::Box | QFrame::Plain);
  stAction->setLineWidth(1);
  stAction->setWordWrap(false);
  stAction->setTextFormat(Qt::PlainText);
  stAction->setGeometry(0, BarHeight + 1, ClientWidth, ActionHeight);

  // The box gives the button the platform's own Cancel caption.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  bbCancel = buttons->button(QDialogButtonBox::Cancel);
  bbCancel->setObjectName("bbCancel");
  bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, bbCancel));
  bbCancel->setAutoDefault(false);
  const QSize button = bbCancel->sizeHint().expandedTo(QSize(75, 25));
  const int buttonTop = BarHeight + 1 + ActionHeight + 3;
  buttons->setGeometry((ClientWidth - button.width()) / 2, buttonTop, button.width(),
                       qMin(button.height(), ClientHeight - buttonTop - 1));
  connect(bbCancel, &QPushButton::clicked, this, &TdlgProgress::bbCancelClick);

  FSinceActionPaint.invalidate();  // the first action text shows at once
  TBusyFilter::ProgressCreated(this);
}

TdlgProgress::~TdlgProgress() {
  EnableRegisteredWindows();
  TBusyFilter::ProgressDestroyed(this);
}

void TdlgProgress::RegisterWindow(QWidget* window) {
  if (window != nullptr) FWindows.emplace_back(window);
}

void TdlgProgress::SetAction(const std::string& text) {
  FAction = text;
  FActionDirty = true;
  FlushActionWhenDue();
}

void TdlgProgress::FlushActionWhenDue() {
  if (!FSinceActionPaint.isValid() || FSinceActionPaint.elapsed() >= ActionRepaintInterval)
    FlushAction();
}

void TdlgProgress::FlushAction() {
  if (!FActionDirty) return;
  FActionDirty = false;
  const QFontMetrics metrics(font());
  const std::string shown = MinimizeName(FAction, ActionWidth, [&](const std::string& s) {
    return metrics.horizontalAdvance(QString::fromStdString(s));
  });
  stAction->setText(QString::fromStdString(shown));
  stAction->repaint();
  FSinceActionPaint.start();
}

void TdlgProgress::SetMax(std::int64_t max) {
  FMax = max < 0 ? 0 : max;
  constexpr std::int64_t IntMax = std::numeric_limits<int>::max();
  FBarScale = FMax <= IntMax ? 1 : (FMax + IntMax - 1) / IntMax;
  pbBar->setMaximum(static_cast<int>(FMax / FBarScale));
}

void TdlgProgress::SetPosition(std::int64_t position) {
  if (position < 0) position = 0;
  if (position > FMax) position = FMax;
  pbBar->setValue(static_cast<int>(position / FBarScale));
  FlushActionWhenDue();
}

void TdlgProgress::FormShow() {
  for (const QPointer<QWidget>& window : FWindows)
    if (window) window->setEnabled(false);
}

void TdlgProgress::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Coming back from being minimised is no new show.
  if (!event->spontaneous()) FormShow();
}

void TdlgProgress::closeEvent(QCloseEvent* event) {
  // Only the operation that made the window may end it.
  event->ignore();
}

void TdlgProgress::reject() { bbCancelClick(); }

void TdlgProgress::bbCancelClick() {
  if (FCancelFlag != nullptr) *FCancelFlag = true;
  EnableRegisteredWindows();
}

void TdlgProgress::EnableRegisteredWindows() {
  // Emptied first, so nothing is enabled twice.
  std::vector<QPointer<QWidget>> windows;
  windows.swap(FWindows);
  for (const QPointer<QWidget>& window : windows) {
    if (!window) continue;
    window->setEnabled(true);
    window->raise();
  }
}

}  // namespace karven
