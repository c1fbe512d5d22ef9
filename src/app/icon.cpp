// The program's icon and the search button's glyph, drawn in code.
#include "app/icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>

namespace karven {

QPixmap ProgramPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 32.0;  // the drawing is laid out on a 32-pixel grid

  // Corners of an oblique cell: the front face, then the same face shifted back by
  // the third axis (up and to the right), which gives the cell its monoclinic look.
  const QPointF a(9 * s, 0), b(0, -9 * s), c(8 * s, -6 * s);
  const QPointF o(4 * s, 27 * s);
  const QPointF front[4] = {o, o + a + a, o + a + a + b + b, o + b + b};
  QPointF back[4];
  for (int i = 0; i < 4; ++i) back[i] = front[i] + c;

  QPen edge(QColor(40, 40, 90), qMax(1.0, 1.4 * s));
  edge.setJoinStyle(Qt::RoundJoin);
  // Back face and the axes that join it to the front, lighter, as seen through the cell.
  painter.setPen(QPen(QColor(110, 110, 160), qMax(1.0, 1.1 * s)));
  painter.drawPolygon(back, 4);
  for (int i = 0; i < 4; ++i) painter.drawLine(front[i], back[i]);
  painter.setPen(edge);
  painter.setBrush(QColor(170, 200, 255, 110));
  painter.drawPolygon(front, 4);

  // Atoms on the corners, back ones first so the front ones overlap them.
  const qreal radius = qMax(1.5, 2.6 * s);
  auto atom = [&](QPointF centre, QColor colour) {
    QRadialGradient shade(centre - QPointF(radius / 3, radius / 3), radius * 1.3);
    shade.setColorAt(0, Qt::white);
    shade.setColorAt(1, colour);
    painter.setPen(QPen(colour.darker(160), qMax(0.8, 0.6 * s)));
    painter.setBrush(shade);
    painter.drawEllipse(centre, radius, radius);
  };
  for (const QPointF& p : back) atom(p, QColor(60, 130, 60));
  for (const QPointF& p : front) atom(p, QColor(200, 40, 40));
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(ProgramPixmap(size));
  return icon;
}

QIcon SearchGlyph() {
  constexpr int Size = 16;  // pixels, the glyph size of a push button
  QPixmap pixmap(Size, Size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 2.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
  painter.setPen(QPen(QColor(40, 40, 90), 1.6));
  painter.setBrush(QColor(200, 225, 255));
  painter.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
  return QIcon(pixmap);
}

}  // namespace karven
