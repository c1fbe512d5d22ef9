// The surface a molecule is drawn on: the few raster operations the drawing uses.
#pragma once

#include <cstdint>

namespace karven {

// A colour as 0x00BBGGRR: red in the low byte, as the element table stores it.
using TColour = std::uint32_t;

inline constexpr TColour ColourWhite = 0xFFFFFF;
inline constexpr TColour ColourBlack = 0x000000;

// Rectangles run from (left, top) to (right, bottom) with the right and bottom edge
// excluded, so a box of (0, 0)-(W, H) covers exactly W x H pixels.
class TCanvas {
 public:
  virtual ~TCanvas() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // A new size; the contents are undefined until the next drawing.
  virtual void SetSize(int width, int height) = 0;

  virtual void SetPenColour(TColour colour) = 0;
  virtual void SetBrushColour(TColour colour) = 0;
  // Fills the box with the brush colour, without an outline.
  virtual void FillRect(int left, int top, int right, int bottom) = 0;
  // A one-pixel line in the pen colour.
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  // A disc inside the box, filled with the brush colour and outlined by the pen.
  virtual void Ellipse(int left, int top, int right, int bottom) = 0;
};

}  // namespace karven
