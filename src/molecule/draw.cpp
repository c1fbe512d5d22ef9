// Drawing an organiser's molecule as balls and sticks, fitting the zoom, and turning
// and zooming the picture with the mouse.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "molecule/organiser.h"
#include "platform/list_sort.h"

namespace karven {

namespace {

// Below this zoom (pixels per Angstrom) the picture is a wire frame of bonds alone.
constexpr double AtomsFromZoom = 15;
// The fit leaves this many pixels free round the picture: room for the outline of the
// discs and the highlight's rings.
constexpr double FitMargin = 8;
// The largest zoom a fit may give, and the one it falls back to when it gives no number.
constexpr double MaxFitZoom = 100;
constexpr double FallbackZoom = 10;
// Zoom change per pixel of a right-button drag upwards.
constexpr double ZoomPerPixel = 0.1;
// A drag never takes the zoom to this or beyond.
constexpr double MaxDragZoom = 100;
// Atoms and bonds of a found substructure are drawn on a band of this colour (amber,
// which no element of the table uses), this many pixels wider on each side than the
// atom's disc or the bond's line.
constexpr TColour HighlightColour = 0x00B8FF;
constexpr int HighlightWidth = 3;
// The least contrast (ratio of relative luminances, 1 to 21) a bond keeps against the
// ground when the organiser has an ink: what lines of a figure need to be made out.
constexpr double BondContrast = 3;
// Screen coordinates are kept within this many pixels of the origin, so that atoms
// thrown far out by a corrupt file never overflow an int or the painter.
constexpr double ScreenLimit = 1 << 24;

// One atom of one fit or drawing: its place in view coordinates.
struct TDrawSort {
  TVector3 Pos;
  TSAtom* Atom;
};

// The integer part of `v`, truncated toward zero; NaN gives 0 and values beyond the
// int range its ends.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

int ScreenCoord(double v) { return TruncToInt(std::clamp(v, -ScreenLimit, ScreenLimit)); }

int CompareDepth(const TDrawSort* a, const TDrawSort* b) { return TruncToInt(a->Pos.z - b->Pos.z); }

// The relative luminance of a 0x00BBGGRR colour: its channels made linear, weighted
// as the eye sees them.
double Luminance(TColour colour) {
  auto linear = [](unsigned channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour & 0xFF) + 0.7152 * linear((colour >> 8) & 0xFF) +
         0.0722 * linear((colour >> 16) & 0xFF);
}

double Contrast(TColour a, TColour b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `from` moved the fraction `t` of the way to `to`, channel by channel.
TColour Mix(TColour from, TColour to, double t) {
  TColour mixed = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    mixed |= static_cast<TColour>(std::lround(a + (b - a) * t)) << shift;
  }
  return mixed;
}

// The colour a bond of element colour `colour` is drawn in on `ground`: itself when it
// stands out enough, otherwise the least mixture toward `ink` that does (in tenths),
// the ink itself at most.
TColour ReadableOn(TColour colour, TColour ground, TColour ink) {
  for (int tenths = 0; tenths < 10; ++tenths) {
    const TColour mixed = Mix(colour, ink, tenths / 10.0);
    if (Contrast(mixed, ground) >= BondContrast) return mixed;
  }
  return ink;
}

// Readers give every atom an element; an atom without one draws black and never wins.
double PriorityOf(const TSAtom& atom) {
  return atom.AtomType ? atom.AtomType->Priority : -HUGE_VAL;
}
TColour ColourOf(const TSAtom& atom) { return atom.AtomType ? atom.AtomType->Colour : ColourBlack; }
double DrawRadiusOf(const TSAtom& atom) { return atom.AtomType ? atom.AtomType->DrawRadius : 0; }

// The records of a molecule's atoms taken through the basis, and pointers to them in
// the order the sorts leave.
struct TDrawRecords {
  std::vector<TDrawSort> Records;
  std::vector<TDrawSort*> Order;

  TDrawRecords(TMolecule& molecule, const TBasis& basis) {
    Records.reserve(molecule.Atoms.size());
    for (auto& atom : molecule.Atoms) {
      TDrawSort record{atom->Coords, atom.get()};
      record.Pos.Transform(basis, true);
      Records.push_back(record);
    }
    Order.reserve(Records.size());
    for (TDrawSort& record : Records) Order.push_back(&record);
  }
};

// The bands under the marked bonds and the rings round the marked atoms. Records are
// in the order of Index; a zoom of 0 draws the atoms as the wire frame does, as points.
void DrawHighlight(TCanvas& canvas, const TMolecule& molecule, const TDrawRecords& records,
                   double zoom) {
  canvas.SetPenColour(HighlightColour);
  canvas.SetBrushColour(HighlightColour);
  for (const auto& bond : molecule.Bonds) {
    if (!bond->Highlighted) continue;
    const TVector3& p1 = records.Order[static_cast<std::size_t>(bond->Atom1->Index)]->Pos;
    const TVector3& p2 = records.Order[static_cast<std::size_t>(bond->Atom2->Index)]->Pos;
    // Parallel lines, shifted across the bond's main direction, fill the band without gaps.
    const bool flat = std::fabs(p2.x - p1.x) >= std::fabs(p2.y - p1.y);
    for (int shift = -HighlightWidth; shift <= HighlightWidth; ++shift) {
      const int sx = flat ? 0 : shift, sy = flat ? shift : 0;
      canvas.Line(ScreenCoord(p1.x) + sx, ScreenCoord(p1.y) + sy, ScreenCoord(p2.x) + sx,
                  ScreenCoord(p2.y) + sy);
    }
  }
  for (const TDrawSort* record : records.Order) {
    if (!record->Atom->Highlighted) continue;
    const double r = DrawRadiusOf(*record->Atom) * zoom + HighlightWidth + 1;
    canvas.Ellipse(ScreenCoord(record->Pos.x - r), ScreenCoord(record->Pos.y - r),
                   ScreenCoord(record->Pos.x + r), ScreenCoord(record->Pos.y + r));
  }
}

}  // namespace

double TOrganiser::FittedZoom() const {
  if (Molecules.empty() || !Bitmap) return Zoom;
  const TMolecule& molecule = *Molecules.front();
  if (molecule.Atoms.empty()) return 1;
  // The picture is centred on the model origin (the readers put the centroid there),
  // so each atom asks for room on its own side of the centre: its projected distance
  // plus its disc, within half the bitmap less the margin.
  const double halfWidth = std::max(Bitmap->Width() * 0.5 - FitMargin, 1.0);
  const double halfHeight = std::max(Bitmap->Height() * 0.5 - FitMargin, 1.0);
  double discs = MaxFitZoom, points = MaxFitZoom;
  for (const auto& atom : molecule.Atoms) {
    TVector3 p = atom->Coords;
    p.Transform(Basis, true);
    const double x = std::fabs(p.x), y = std::fabs(p.y), r = DrawRadiusOf(*atom);
    if (x > 0) points = std::min(points, halfWidth / x);
    if (y > 0) points = std::min(points, halfHeight / y);
    if (x + r > 0) discs = std::min(discs, halfWidth / (x + r));
    if (y + r > 0) discs = std::min(discs, halfHeight / (y + r));
  }
  double zoom = discs;
  // A zoom too small for discs draws the wire frame, which needs room for the points
  // alone; it may grow up to just below the zoom at which the discs would appear.
  if (zoom < AtomsFromZoom) zoom = std::min(points, std::nextafter(AtomsFromZoom, 0.0));
  if (!(zoom >= 0)) return FallbackZoom;
  return std::min(zoom, MaxFitZoom);
}

void TOrganiser::FitZoom() {
  if (Molecules.empty() || !Bitmap) return;
  Zoom = FittedZoom();
  FFitZoom = Zoom;
}

void TOrganiser::Refit() {
  if (Molecules.empty() || !Bitmap) return;
  // The user's zoom is kept as a factor of the fit it was made from.
  const double factor = FFitZoom > 0 && Zoom > 0 ? Zoom / FFitZoom : 1;
  FFitZoom = FittedZoom();
  const double zoom = FFitZoom * factor;
  if (zoom > 0) Zoom = std::min(zoom, MaxFitZoom);
}

void TOrganiser::Draw() {
  if (Molecules.empty() || !Bitmap) return;
  const int width = Bitmap->Width(), height = Bitmap->Height();
  Bitmap->SetBrushColour(Background);
  Bitmap->FillRect(0, 0, width, height);
  const double cx = width * 0.5, cy = height * 0.5;

  TMolecule& molecule = *Molecules.front();
  if (!molecule.Atoms.empty()) {
    for (std::size_t j = 0; j < molecule.Atoms.size(); ++j)
      molecule.Atoms[j]->Index = static_cast<int>(j);
    TDrawRecords records(molecule, Basis);
    for (TDrawSort& record : records.Records) {
      record.Pos.Scale(Zoom);
      record.Pos.x += cx;
      record.Pos.y += cy;
    }
    QuickSortList(records.Order, CompareDepth);
    for (std::size_t k = 0; k < records.Order.size(); ++k)
      records.Order[k]->Atom->Index = static_cast<int>(k);

    // The marks of a found substructure lie under everything else.
    DrawHighlight(*Bitmap, molecule, records, Zoom >= AtomsFromZoom ? Zoom : 0);
    // Bonds first, so that the discs drawn after them cover their ends. A molecule has
    // few elements: each bond colour is made readable once.
    std::vector<std::pair<TColour, TColour>> readable;
    auto bondColour = [&](TColour colour) {
      if (!Ink) return colour;
      for (const auto& [element, drawn] : readable)
        if (element == colour) return drawn;
      return readable.emplace_back(colour, ReadableOn(colour, Background, *Ink)).second;
    };
    for (const auto& bond : molecule.Bonds) {
      const TSAtom& a1 = *bond->Atom1;
      const TSAtom& a2 = *bond->Atom2;
      const TColour colour = PriorityOf(a1) > PriorityOf(a2) ? ColourOf(a1) : ColourOf(a2);
      Bitmap->SetPenColour(bondColour(colour));
      const TVector3& p1 = records.Order[static_cast<std::size_t>(a1.Index)]->Pos;
      const TVector3& p2 = records.Order[static_cast<std::size_t>(a2.Index)]->Pos;
      Bitmap->Line(ScreenCoord(p1.x), ScreenCoord(p1.y), ScreenCoord(p2.x), ScreenCoord(p2.y));
    }

    if (Zoom >= AtomsFromZoom) {
      Bitmap->SetPenColour(Ink.value_or(ColourBlack));
      QuickSortList(records.Order, CompareDepth);
      // Back to front: larger view z covers what lies behind it.
      for (const TDrawSort* record : records.Order) {
        Bitmap->SetBrushColour(ColourOf(*record->Atom));
        const double r = DrawRadiusOf(*record->Atom) * Zoom;
        Bitmap->Ellipse(ScreenCoord(record->Pos.x - r), ScreenCoord(record->Pos.y - r),
                        ScreenCoord(record->Pos.x + r), ScreenCoord(record->Pos.y + r));
      }
    }
  }
  if (OnDrawn) OnDrawn();
}

void TOrganiser::FitAndDraw() {
  FitZoom();
  Draw();
}

void TOrganiser::BeginDrag(int button, int x, int y) {
  LastX = x;
  LastY = y;
  Dragging = true;
  DragButton = button;
}

void TOrganiser::Drag(int x, int y) {
  if (Dragging && DragButton == DragLeft) {
    // One degree per pixel about the screen's vertical, then its horizontal axis.
    Basis.SetAngleY(Basis.AngleY + (x - LastX));
    Basis.SetAngleX(Basis.AngleX + (LastY - y));
    Refit();
    Draw();
  } else if (Dragging && DragButton == DragRight) {
    ZoomBy(LastY - y);
  }
  LastX = x;
  LastY = y;
}

void TOrganiser::EndDrag() { Dragging = false; }

void TOrganiser::ZoomBy(double pixels) {
  const double zoom = Zoom + pixels * ZoomPerPixel;
  if (zoom > 0 && zoom < MaxDragZoom) Zoom = zoom;
  Draw();
}

}  // namespace karven
