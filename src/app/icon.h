// The program's icon and the search button's glyph, drawn in code.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace karven {

// A unit cell drawn as a parallelepiped with an atom on each corner, `size` pixels square.
QPixmap ProgramPixmap(int size);
// The program icon at the sizes a window manager asks for (16 to 64 pixels).
QIcon ProgramIcon();
// A magnifying glass for the Search button.
QIcon SearchGlyph();

}  // namespace karven
