// TdlgMolDraw: the molecule window, showing the main window's picture and turning
// and zooming it with the mouse.
#pragma once

#include <QWidget>
#include <memory>

namespace karven {

// The organiser's drag code of a mouse button (DragLeft, DragRight, DragMiddle), or -1
// for a button that starts no drag. Both molecule pictures use it.
int DragButtonOf(Qt::MouseButton button);

class TdlgMolDraw : public QWidget {
  Q_OBJECT

 public:
  // Client area of the window as laid out, in pixels.
  static constexpr int ClientWidth = 459, ClientHeight = 287;

  explicit TdlgMolDraw(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;    // FormPaint
  void resizeEvent(QResizeEvent* event) override;  // FormResize
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;    // FormMouseDown
  void mouseMoveEvent(QMouseEvent* event) override;     // FormMouseMove
  void mouseReleaseEvent(QMouseEvent* event) override;  // FormMouseUp

 private:
  bool FCentred = false;
};

// The molecule window, from its creation at start to the end of the run.
extern TdlgMolDraw* dlgMolDraw;

// Creates the molecule window hidden and points dlgMolDraw at it; the global is
// cleared when the window goes. Needs dlgMain.
std::unique_ptr<TdlgMolDraw> CreateMolDrawWindow();

}  // namespace karven
