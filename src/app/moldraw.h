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
  // A notch of the mouse wheel away from the user zooms as a right-button drag of this
  // many pixels upwards.
  static constexpr int WheelNotchPixels = 20;

  // Placed and sized as the last run left it, when it showed then.
  explicit TdlgMolDraw(QWidget* parent = nullptr);
  // Remembers the place and size for the next start.
  ~TdlgMolDraw() override;

  // A sentence shown over the picture, centred: why a file gave nothing to draw.
  // Empty for none.
  void SetNotice(const QString& notice);
  const QString& Notice() const { return FNotice; }

 protected:
  void paintEvent(QPaintEvent* event) override;    // FormPaint
  void resizeEvent(QResizeEvent* event) override;  // FormResize
  void showEvent(QShowEvent* event) override;
  // A new palette redraws the picture on its base colour.
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;    // FormMouseDown
  void mouseMoveEvent(QMouseEvent* event) override;     // FormMouseMove
  void mouseReleaseEvent(QMouseEvent* event) override;  // FormMouseUp
  // The wheel zooms as the right button does.
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Sets the organiser's ground to the palette's base; with `redraw`, draws again
  // when it changed.
  void FollowPalette(bool redraw);
  bool FCentred = false;
  // Restored or shown in this run: only then does its geometry say where the user wants it.
  bool FPlaced = false;
  QString FNotice;
};

// The molecule window, from its creation at start to the end of the run.
extern TdlgMolDraw* dlgMolDraw;

// Creates the molecule window hidden and points dlgMolDraw at it; the global is
// cleared when the window goes. Needs dlgMain: the window is a tool window of it,
// kept above the main window only, and the main window lets go of it as it goes, so
// that the pointer returned stays its one owner.
std::unique_ptr<TdlgMolDraw> CreateMolDrawWindow();

}  // namespace karven
