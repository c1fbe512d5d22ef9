// Placing windows on the screen.
#pragma once

class QWidget;

namespace karven {

// Moves `window` so that its frame is centred on the screen's available area. Call it
// when the window first shows: only then does the platform know the frame around it.
void CentreOnScreen(QWidget* window);

}  // namespace karven
