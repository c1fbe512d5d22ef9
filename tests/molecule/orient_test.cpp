// The orientation of a drawing to the mean plane of its molecule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "molecule/organiser.h"
#include "support/element_tables.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"
#include "support/triples.h"

namespace karven {
namespace {

using namespace test;  // the triples

// A canvas of a fixed size that draws nothing: the fit reads only its size.
class TFixedCanvas : public TCanvas {
 public:
  int Width() const override { return 300; }
  int Height() const override { return 200; }
  void SetSize(int, int) override {}
  void SetPenColour(TColour) override {}
  void SetBrushColour(TColour) override {}
  void FillRect(int, int, int, int) override {}
  void Line(int, int, int, int) override {}
  void Ellipse(int, int, int, int) override {}
};

class OrientToMeanPlaneTest : public ::testing::Test {
 protected:
  OrientToMeanPlaneTest() { test::WriteElementTable(Env.Root(), test::CommonElements()); }

  // An organiser (drawing into Canvas, or into nothing) holding one molecule of carbon
  // atoms at these places.
  TMolecule& MakeMolecule(const std::vector<TTriple>& places, bool withBitmap = true) {
    Organiser = std::make_unique<TOrganiser>(withBitmap ? &Canvas : nullptr, Env.Root());
    TMolecule& molecule = *Organiser->NewMolecule();
    for (const TTriple& t : places) molecule.AddAtom("C", Organiser->FindElement("C"), Vec(t));
    return molecule;
  }

  void ExpectBasis(const TTriple& e1, const TTriple& e2, const TTriple& e3) {
    ExpectTriple(Organiser->Basis.E1, e1, 1e-6);
    ExpectTriple(Organiser->Basis.E2, e2, 1e-6);
    ExpectTriple(Organiser->Basis.E3, e3, 1e-6);
  }

  // A zoom that no fit gives, so that a fit shows.
  static constexpr double UnfittedZoom = 12345;

  // The zoom that a fit with the organiser's present basis gives.
  double RefittedZoom() {
    const double zoom = Organiser->Zoom;
    Organiser->FitZoom();
    const double refitted = Organiser->Zoom;
    Organiser->Zoom = zoom;
    return refitted;
  }

  test::TRecordingFrontEnd Front;
  test::TTempEnvironment Env;
  TFixedCanvas Canvas;
  std::unique_ptr<TOrganiser> Organiser;
};

// A flat molecule is drawn face on, whatever plane it lies in: every atom at one depth
// of the drawing, spread across the screen.
TEST_F(OrientToMeanPlaneTest, AFlatMoleculeFacesTheViewerInAnyPlaneAndTheZoomIsFitted) {
  struct TCase {
    const char* plane;
    std::vector<TTriple> atoms;
  };
  const TCase cases[] = {
      {"z = 0", {{0, 0, 0}, {1.5, 0, 0}, {0, 1.4, 0}, {-1.2, 2, 0}}},
      {"z = x", {{0, 0, 0}, {1.5, 0, 1.5}, {0, 1.4, 0}, {-1.2, 2, -1.2}}},
      {"x + 2y - z = 1", {{1, 0, 0}, {0, 0.5, 0}, {0, 0, -1}, {2, 1, 3}, {-1, 1.5, 1}}},
      // Planes that hold the z direction, which a regression of z cannot take: every
      // x = 0 makes its equations singular.
      {"x = 0", {{0, 0, 0}, {0, 1.5, 0.3}, {0, -0.7, 1.2}, {0, 2, -1}}},
      {"y = 0.25, a mirror plane",
       {{0, 0.25, 0}, {1.5, 0.25, 0.3}, {-0.7, 0.25, 1.2}, {2, 0.25, -1}}},
      {"x = 2y", {{0, 0, 0}, {2, 1, 0.5}, {-1, -0.5, 1}, {4, 2, -2}, {1, 0.5, 3}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.plane);
    TMolecule& molecule = MakeMolecule(c.atoms);
    // Angles reached by the mouse stay as they were.
    Organiser->Basis.AngleX = 20;
    Organiser->Basis.CosX = 0.25;
    Organiser->Zoom = UnfittedZoom;
    OrientToMeanPlane(*Organiser, molecule);
    double nearest = 1e300, farthest = -1e300, widest = 0;
    for (const auto& atom : molecule.Atoms) {
      TVector3 drawn = atom->Coords;
      drawn.Transform(Organiser->Basis, false);
      nearest = std::min(nearest, drawn.Transformed[2]);
      farthest = std::max(farthest, drawn.Transformed[2]);
      widest = std::max({widest, std::fabs(drawn.Transformed[0]), std::fabs(drawn.Transformed[1])});
    }
    EXPECT_NEAR(nearest, farthest, 1e-9) << "every atom at one depth";
    EXPECT_GT(widest, 1);
    EXPECT_EQ(Organiser->Basis.AngleX, 20);
    EXPECT_EQ(Organiser->Basis.CosX, 0.25);
    // Fitted after the basis changed: a fit with the new basis gives the same zoom.
    EXPECT_NE(Organiser->Zoom, UnfittedZoom);
    EXPECT_EQ(Organiser->Zoom, RefittedZoom());
  }
  EXPECT_TRUE(Front.Messages.empty());
}

// A molecule in the plane z = 0 keeps the frame that the regression gives it.
TEST_F(OrientToMeanPlaneTest, AMoleculeInThePlaneZEqualsZeroGetsItsFrame) {
  TMolecule& molecule = MakeMolecule({{0, 0, 0}, {1.5, 0, 0}, {0, 1.4, 0}, {-1.2, 2, 0}});
  OrientToMeanPlane(*Organiser, molecule);
  ExpectBasis(FlatU, FlatW, FlatN);
}

TEST_F(OrientToMeanPlaneTest, ThreeAtomsKeepTheOrientationButTheZoomIsFitted) {
  TMolecule& molecule = MakeMolecule({{0, 0, 0}, {1.5, 0, 1.5}, {0, 1.4, 0}});
  Organiser->Zoom = UnfittedZoom;
  OrientToMeanPlane(*Organiser, molecule);
  ExpectBasis({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_NE(Organiser->Zoom, UnfittedZoom);
  EXPECT_EQ(Organiser->Zoom, RefittedZoom());
}

TEST_F(OrientToMeanPlaneTest, WithoutABitmapNothingChanges) {
  TMolecule& molecule =
      MakeMolecule({{0, 0, 0}, {1.5, 0, 1.5}, {0, 1.4, 0}, {-1.2, 2, -1.2}}, false);
  Organiser->Zoom = UnfittedZoom;
  OrientToMeanPlane(*Organiser, molecule);
  ExpectBasis({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(Organiser->Zoom, UnfittedZoom);
}

}  // namespace
}  // namespace karven
