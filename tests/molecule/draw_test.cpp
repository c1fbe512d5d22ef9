#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "molecule/organiser.h"
#include "support/element_tables.h"
#include "support/temp_env.h"

namespace karven {
namespace {

// A canvas that keeps its operations as text, so that a test can read the picture
// as a list of drawing steps.
class TOperationCanvas : public TCanvas {
 public:
  TOperationCanvas(int width, int height) : FWidth(width), FHeight(height) {}
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetSize(int width, int height) override {
    FWidth = width;
    FHeight = height;
  }
  void SetPenColour(TColour colour) override { FPen = colour; }
  void SetBrushColour(TColour colour) override { FBrush = colour; }
  void FillRect(int l, int t, int r, int b) override { Add("fill", FBrush, l, t, r, b); }
  void Line(int x1, int y1, int x2, int y2) override { Add("line", FPen, x1, y1, x2, y2); }
  void Ellipse(int l, int t, int r, int b) override {
    Add("disc", FBrush, l, t, r, b);
    OutlinePens.push_back(FPen);
  }

  std::vector<std::string> Operations;
  std::vector<TColour> OutlinePens;  // the pen of each disc drawn

 private:
  void Add(const char* what, TColour colour, int a, int b, int c, int d) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %06X %d %d %d %d", what, colour, a, b, c, d);
    Operations.push_back(text);
  }
  int FWidth, FHeight;
  TColour FPen = 0, FBrush = 0;
};

class DrawTest : public ::testing::Test {
 protected:
  DrawTest() {
    // A: priority 1, colour 0000AA; B: priority 2, colour 00BB00; C: priority 1 like A.
    test::WriteElementTable(Env.Root(), {{"A", 1, 0.5, 0.7, 0, 0x0000AA},
                                         {"B", 2, 0.25, 0.7, 0, 0x00BB00},
                                         {"C", 1, 0.5, 0.7, 0, 0xCC0000}});
    Organiser = std::make_unique<TOrganiser>(&Canvas, Env.Root());
    Organiser->OnDrawn = [this] { ++Repaints; };
    Mol = Organiser->NewMolecule();
  }

  TSAtom* Add(const char* symbol, double x, double y, double z = 0) {
    TVector3 p;
    p.x = x;
    p.y = y;
    p.z = z;
    return Mol->AddAtom(symbol, Organiser->FindElement(symbol), p);
  }
  // Four atoms spanning 10 Angstrom in x and 5 in y.
  void AddBox() {
    Add("A", -5, 0);
    Add("A", 5, 0);
    Add("A", 0, -2.5);
    Add("A", 0, 2.5);
  }

  test::TTempEnvironment Env;
  TOperationCanvas Canvas{300, 200};
  std::unique_ptr<TOrganiser> Organiser;
  TMolecule* Mol;
  int Repaints = 0;
};

TEST_F(DrawTest, FitZoomMakesRoomForTheDiscsAndAMargin) {
  AddBox();
  Organiser->FitZoom();
  // 8 pixels free on each side; the discs of radius 0.5 reach 5.5 Angstrom out in x.
  EXPECT_DOUBLE_EQ(Organiser->Zoom, (150.0 - 8) / 5.5);
  Organiser->Draw();
  EXPECT_EQ(std::count_if(Canvas.Operations.begin(), Canvas.Operations.end(),
                          [](const std::string& op) { return op.rfind("disc", 0) == 0; }),
            4);

  // Too small for discs: the wire frame, fitted to the atoms' centres.
  Canvas.SetSize(150, 100);
  Canvas.Operations.clear();
  Organiser->FitAndDraw();
  EXPECT_DOUBLE_EQ(Organiser->Zoom, (75.0 - 8) / 5);
  // Below zoom 15 only the white background: the box has no bonds and no discs.
  EXPECT_EQ(Canvas.Operations, std::vector<std::string>{"fill FFFFFF 0 0 150 100"});
  // Room for the centres at zoom 15 or more, but not for the discs: just below 15.
  Canvas.SetSize(170, 100);
  Organiser->FitZoom();
  EXPECT_LT(Organiser->Zoom, 15);
  EXPECT_GT(Organiser->Zoom, 14.99);
}

TEST_F(DrawTest, FitZoomLimits) {
  Add("A", 0, 0);
  Organiser->Zoom = 30;
  Organiser->FitZoom();  // one atom: its disc alone, capped
  EXPECT_EQ(Organiser->Zoom, 100);

  Add("A", 0.1, 0);
  Organiser->FitZoom();  // 0.1 Angstrom long: capped
  EXPECT_EQ(Organiser->Zoom, 100);

  Mol->Clear();
  Organiser->FitZoom();
  EXPECT_EQ(Organiser->Zoom, 1);
  Canvas.Operations.clear();
  Organiser->Draw();
  EXPECT_EQ(Canvas.Operations, std::vector<std::string>{"fill FFFFFF 0 0 300 200"});
  EXPECT_EQ(Repaints, 1);
}

// Every disc, ring and line of the drawing lies inside the canvas.
void ExpectInside(const TOperationCanvas& canvas, const std::string& what) {
  for (const std::string& op : canvas.Operations) {
    char kind[8];
    unsigned colour;
    int a, b, c, d;
    ASSERT_EQ(std::sscanf(op.c_str(), "%7s %X %d %d %d %d", kind, &colour, &a, &b, &c, &d), 6);
    if (std::string(kind) == "fill") continue;
    const int w = canvas.Width(), h = canvas.Height();
    // A box's right and bottom edges are excluded, a line's end is drawn.
    const int end = std::string(kind) == "disc" ? 0 : 1;
    EXPECT_TRUE(std::min(a, c) >= 0 && std::min(b, d) >= 0 && std::max(a, c) <= w - end &&
                std::max(b, d) <= h - end)
        << op << " in " << w << "x" << h << ", " << what;
  }
}

TEST_F(DrawTest, EveryDiscFitsAtEverySizeAndTurn) {
  std::mt19937 random(16);
  std::uniform_real_distribution<double> place(-1, 1);
  const char* symbols[] = {"A", "B", "C"};
  for (int molecule = 0; molecule < 60; ++molecule) {
    Mol->Clear();
    // Molecules from one atom to long rods and flat sheets, mostly off-centre.
    const int atoms = 1 + static_cast<int>(random() % 40);
    const double sx = 0.5 + 20 * std::fabs(place(random)), sy = 0.5 + 8 * std::fabs(place(random));
    const double sz = 0.1 + 4 * std::fabs(place(random));
    TSAtom* previous = nullptr;
    for (int k = 0; k < atoms; ++k) {
      TSAtom* atom = Add(symbols[random() % 3], sx * place(random) + 3, sy * place(random),
                         sz * place(random));
      if (previous && random() % 2) Mol->AddBond(previous, atom);
      if (random() % 5 == 0) atom->Highlighted = true;
      previous = atom;
    }
    Mol->Centre();
    Organiser->Basis.Reset();
    Canvas.SetSize(60 + static_cast<int>(random() % 700), 60 + static_cast<int>(random() % 500));
    Canvas.Operations.clear();
    Organiser->FitAndDraw();
    ExpectInside(Canvas, "fitted");
    for (int turn = 0; turn < 8; ++turn) {
      Organiser->BeginDrag(DragLeft, 100, 100);
      Canvas.Operations.clear();
      Organiser->Drag(100 + static_cast<int>(random() % 181) - 90,
                      100 + static_cast<int>(random() % 181) - 90);
      Organiser->EndDrag();
      ExpectInside(Canvas, "turned");
    }
  }
}

TEST_F(DrawTest, TheUsersZoomStaysTheSameFactorOfTheFitWhenTurned) {
  Add("A", -10, 0);
  Add("A", 10, 0);
  Add("A", 0, 0, 3);
  Organiser->FitZoom();
  Organiser->ZoomBy(-20);  // 2 pixels per Angstrom less than the fit
  const double factor = Organiser->Zoom / Organiser->FittedZoom();
  Organiser->BeginDrag(DragLeft, 0, 0);
  Organiser->Drag(90, 0);  // a quarter turn: the rod now points at the viewer
  Organiser->EndDrag();
  EXPECT_NEAR(Organiser->Zoom / Organiser->FittedZoom(), factor, 1e-9);
  EXPECT_GT(Organiser->FittedZoom(), 2 * 13.5);  // the fit grew: the rod is short now
  // A new size drops the user's zoom: the picture fits the new window.
  Canvas.SetSize(200, 200);
  Organiser->FitAndDraw();
  EXPECT_EQ(Organiser->Zoom, Organiser->FittedZoom());
}

TEST_F(DrawTest, WithoutAMoleculeNothingIsDrawnOrRepainted) {
  Organiser->ClearMolecules();
  Organiser->Zoom = 7;
  Organiser->FitAndDraw();
  EXPECT_TRUE(Canvas.Operations.empty());
  EXPECT_EQ(Repaints, 0);
  EXPECT_EQ(Organiser->Zoom, 7);
}

TEST_F(DrawTest, BondsThenDiscsFromBackToFront) {
  TSAtom* a = Add("A", -1, 0, 1);
  TSAtom* b = Add("B", 1, 0, -1);
  TSAtom* c = Add("C", 0, 1, 0);
  Mol->AddBond(a, b);  // B has the higher priority
  Mol->AddBond(b, a);
  Mol->AddBond(a, c);  // equal priorities: the colour of Atom2
  Organiser->Zoom = 20;
  Organiser->Draw();
  // Screen x = 20 x + 150, y = 20 y + 100; radii 0.5 and 0.25 give 10 and 5 pixels.
  const std::vector<std::string> expected = {
      "fill FFFFFF 0 0 300 200",     "line 00BB00 130 100 170 100", "line 00BB00 170 100 130 100",
      "line CC0000 130 100 150 120", "disc 00BB00 165 95 175 105",  "disc CC0000 140 110 160 130",
      "disc 0000AA 120 90 140 110",
  };
  EXPECT_EQ(Canvas.Operations, expected);
  // Index holds each atom's place in the depth order.
  EXPECT_EQ(b->Index, 0);
  EXPECT_EQ(c->Index, 1);
  EXPECT_EQ(a->Index, 2);
}

// The contrast of two 0x00BBGGRR colours as screens show them (1 to 21).
double Contrast(TColour a, TColour b) {
  auto luminance = [](TColour c) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      const double v = ((c >> (8 * i)) & 0xFF) / 255.0;
      sum += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// With an ink (a window's text colour) a bond that stands out too little from the
// ground is mixed toward the ink until it stands out, and the outlines are the ink;
// without one the element colours and black outlines stay, as the command line's
// pictures have them.
TEST_F(DrawTest, BondsStandOutFromTheGroundWhenAnInkIsGiven) {
  TSAtom* a = Add("A", -1, 0);
  TSAtom* c = Add("A", 1, 0);
  Mol->AddBond(a, c);
  Organiser->Zoom = 20;
  constexpr TColour Carbon = 0x505050, Hydrogen = 0xFFFFFF, Oxygen = 0x0D0DFF;
  constexpr TColour DarkGround = 0x282420, LightText = 0xF0F0F0;
  struct TCase {
    TColour element, ground;
    std::optional<TColour> ink;
    bool kept;  // drawn in the element's own colour
  };
  for (const TCase& t :
       {TCase{Carbon, ColourWhite, ColourBlack, true},
        TCase{Oxygen, ColourWhite, ColourBlack, true}, TCase{Carbon, DarkGround, LightText, false},
        TCase{Hydrogen, ColourWhite, ColourBlack, false},
        TCase{Oxygen, DarkGround, LightText, true}, TCase{Carbon, DarkGround, std::nullopt, true},
        TCase{Hydrogen, ColourWhite, std::nullopt, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << t.element << " on " << t.ground);
    Organiser->Elements[0]->Colour = t.element;
    Organiser->Background = t.ground;
    Organiser->Ink = t.ink;
    Canvas.Operations.clear();
    Canvas.OutlinePens.clear();
    Organiser->Draw();
    ASSERT_GE(Canvas.Operations.size(), 2u);
    unsigned bond = 0;
    ASSERT_EQ(std::sscanf(Canvas.Operations[1].c_str(), "line %X", &bond), 1);
    if (t.kept) {
      EXPECT_EQ(bond, t.element);
    } else {
      EXPECT_NE(bond, t.element);
      EXPECT_GE(Contrast(bond, t.ground), 3);
    }
    EXPECT_EQ(Canvas.OutlinePens, std::vector<TColour>(2, t.ink.value_or(ColourBlack)));
  }
}

TEST_F(DrawTest, TheMouseTurnsAndZooms) {
  AddBox();
  Organiser->Zoom = 20;
  // Right button: each pixel upwards adds 0.1.
  Organiser->BeginDrag(DragRight, 10, 50);
  Organiser->Drag(10, 40);
  EXPECT_NEAR(Organiser->Zoom, 21, 1e-12);
  Organiser->EndDrag();
  Organiser->Zoom = 99.5;
  Organiser->BeginDrag(DragRight, 10, 50);
  Organiser->Drag(10, 40);
  EXPECT_EQ(Organiser->Zoom, 99.5);  // 100.5 would be too much
  Organiser->Drag(10, 80);           // the last point moved to 40: down by 40 pixels
  EXPECT_NEAR(Organiser->Zoom, 95.5, 1e-12);
  Organiser->EndDrag();

  // Left button: one degree per pixel.
  Organiser->BeginDrag(DragLeft, 100, 100);
  Organiser->Drag(130, 100);
  EXPECT_EQ(Organiser->Basis.AngleY, 30);
  Organiser->Drag(130, 70);
  EXPECT_EQ(Organiser->Basis.AngleX, 30);
  EXPECT_EQ(Organiser->LastY, 70);
  Organiser->EndDrag();

  // A move without a drag, or a middle-button drag, only follows the mouse.
  const int repaints = Repaints;
  Organiser->Drag(0, 0);
  Organiser->BeginDrag(DragMiddle, 5, 5);
  Organiser->Drag(50, 60);
  EXPECT_EQ(Repaints, repaints);
  EXPECT_EQ(Organiser->LastX, 50);
  EXPECT_EQ(Organiser->Basis.AngleY, 30);
}

TEST_F(DrawTest, CoordinatesBeyondAnyScreenDrawWithoutFault) {
  const double huge = 1e308;
  TSAtom* a = Add("A", 0, 0);
  TSAtom* b = Add("B", huge, -huge, huge);
  TSAtom* c = Add("C", std::nan(""), 0);
  Mol->AddBond(a, b);
  Mol->AddBond(b, c);
  Organiser->FitZoom();
  EXPECT_GE(Organiser->Zoom, 0);
  EXPECT_LE(Organiser->Zoom, 100);
  Organiser->Zoom = 50;
  Organiser->Draw();
  EXPECT_EQ(Canvas.Operations.size(), 1u + 2 + 3);
}

}  // namespace
}  // namespace karven
