#include "app/moldraw.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/choices.h"
#include "app/main_window.h"
#include "app/placement.h"
#include "molecule/organiser.h"
#include "render/image_canvas.h"

namespace karven {

TdlgMolDraw* dlgMolDraw = nullptr;

namespace {
constexpr int NoticeMargin = 16;  // pixels between the notice and the window's edges
// Its place and size from one start to the next.
constexpr const char* GeometryKey = "MoleculeWindowGeometry";
}  // namespace

int DragButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return DragLeft;
    case Qt::RightButton:
      return DragRight;
    case Qt::MiddleButton:
      return DragMiddle;
    default:
      return -1;
  }
}

// A tool window of `parent`: above it, but not above other programs or dialogs.
TdlgMolDraw::TdlgMolDraw(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("dlgMolDraw");
  setWindowTitle("KARVEN: MolDraw");
  resize(ClientWidth, ClientHeight);
  // The picture covers the whole client area, so nothing needs clearing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Closing the main window ends the program even while the molecule shows.
  setAttribute(Qt::WA_QuitOnClose, false);
  if (const QByteArray geometry = RememberedState(GeometryKey); !geometry.isEmpty())
    FPlaced = FCentred = restoreGeometry(geometry);
}

TdlgMolDraw::~TdlgMolDraw() {
  if (FPlaced) RememberState(GeometryKey, saveGeometry());
}

void TdlgMolDraw::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.drawImage(0, 0, dlgMain->Bitmap().Image());
  if (FNotice.isEmpty()) return;
  // On the picture's ground, the palette's base, in the palette's text colour.
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(rect().adjusted(NoticeMargin, NoticeMargin, -NoticeMargin, -NoticeMargin),
                   Qt::AlignCenter | Qt::TextWordWrap, FNotice);
}

void TdlgMolDraw::SetNotice(const QString& notice) {
  if (notice == FNotice) return;
  FNotice = notice;
  update();
}

void TdlgMolDraw::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && dlgMain) FollowPalette(true);
}

void TdlgMolDraw::FollowPalette(bool redraw) {
  // The picture's ground is the palette's base, dark under a dark style.
  TOrganiser& organiser = dlgMain->Organiser();
  const TColour ground = FromQColor(palette().color(QPalette::Base));
  if (organiser.Background == ground) return;
  organiser.Background = ground;
  if (redraw) organiser.Draw();
}

void TdlgMolDraw::resizeEvent(QResizeEvent*) {
  // Drawn at the screen's pixel density, so that the picture is sharp at 2x.
  if (dlgMain->Bitmap().DevicePixelRatio() != devicePixelRatioF())
    dlgMain->Bitmap().SetDevicePixelRatio(devicePixelRatioF());
  dlgMain->Bitmap().SetSize(width(), height());
  dlgMain->Organiser().FitAndDraw();
}

void TdlgMolDraw::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FPlaced = true;
  FollowPalette(false);
  if (!FCentred) {
    FCentred = true;
    CentreOnScreen(this);
  }
}

void TdlgMolDraw::mousePressEvent(QMouseEvent* event) {
  const int button = DragButtonOf(event->button());
  if (button < 0) return;
  const QPoint at = event->position().toPoint();
  dlgMain->Organiser().BeginDrag(button, at.x(), at.y());
}

void TdlgMolDraw::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  dlgMain->Organiser().Drag(at.x(), at.y());
}

void TdlgMolDraw::mouseReleaseEvent(QMouseEvent*) { dlgMain->Organiser().EndDrag(); }

void TdlgMolDraw::wheelEvent(QWheelEvent* event) {
  // 120 eighths of a degree are a notch; a touchpad's fractions zoom in proportion.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  dlgMain->Organiser().ZoomBy(notches * WheelNotchPixels);
  event->accept();
}

std::unique_ptr<TdlgMolDraw> CreateMolDrawWindow() {
  auto window = std::make_unique<TdlgMolDraw>(dlgMain);
  dlgMolDraw = window.get();
  // A window made earlier may go after this one is made: the global stays this one's.
  QObject::connect(window.get(), &QObject::destroyed, [made = window.get()] {
    if (dlgMolDraw == made) dlgMolDraw = nullptr;
  });
  return window;
}

}  // namespace karven
