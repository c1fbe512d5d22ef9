#include <gtest/gtest.h>

#include <cmath>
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
  void Ellipse(int l, int t, int r, int b) override { Add("disc", FBrush, l, t, r, b); }

  std::vector<std::string> Operations;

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

TEST_F(DrawTest, FitZoomFillsTwoThirdsOfTheTighterDirection) {
  AddBox();
  Organiser->FitZoom();
  EXPECT_DOUBLE_EQ(Organiser->Zoom, 20);  // min(300/10, 200/5) * 2/3
  Organiser->Draw();
  EXPECT_EQ(std::count_if(Canvas.Operations.begin(), Canvas.Operations.end(),
                          [](const std::string& op) { return op.rfind("disc", 0) == 0; }),
            4);

  Canvas.SetSize(150, 100);
  Canvas.Operations.clear();
  Organiser->FitAndDraw();
  EXPECT_DOUBLE_EQ(Organiser->Zoom, 10);
  // Below zoom 15 only the white background: the box has no bonds and no discs.
  EXPECT_EQ(Canvas.Operations, std::vector<std::string>{"fill FFFFFF 0 0 150 100"});
}

TEST_F(DrawTest, FitZoomLimits) {
  Add("A", 0, 0);
  Organiser->Zoom = 30;
  Organiser->FitZoom();  // one atom: no extent, the zoom only shrinks
  EXPECT_DOUBLE_EQ(Organiser->Zoom, 20);
  Organiser->FitZoom();
  EXPECT_NEAR(Organiser->Zoom, 40.0 / 3, 1e-12);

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
