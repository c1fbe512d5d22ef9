// TVector3, TBasis and the two rounding helpers of the cell reduction.
#include "geometry/vtypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace karven {
namespace {

TVector3 Vec(double x, double y, double z) {
  TVector3 v;
  v.SetX(x);
  v.SetY(y);
  v.SetZ(z);
  return v;
}

void ExpectTriple(const TVector3& v, double x, double y, double z, double tolerance = 0) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

void ExpectTransformedIsCurrent(const TVector3& v) {
  EXPECT_EQ(v.Transformed[0], v.x);
  EXPECT_EQ(v.Transformed[1], v.y);
  EXPECT_EQ(v.Transformed[2], v.z);
}

TEST(TVector3, ChangingOperationsRefreshLengthAndTransformed) {
  struct Case {
    const char* name;
    std::function<void(TVector3&)> op;
    double x, y, z;
  };
  const Case cases[] = {
      {"Add", [](TVector3& v) { v.Add(Vec(2, 2, 1)); }, 3, 4, 3},
      {"Subtract", [](TVector3& v) { v.Subtract(Vec(1, 2, 0)); }, 0, 0, 2},
      {"Scale", [](TVector3& v) { v.Scale(-2); }, -2, -4, -4},
      {"Divide", [](TVector3& v) { v.Divide(4); }, 0.25, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVector3 v = Vec(1, 2, 2);
    // Stale values that every one of these operations must overwrite.
    v.Transformed[0] = v.Transformed[1] = v.Transformed[2] = 99;
    v.Length = 99;
    c.op(v);
    ExpectTriple(v, c.x, c.y, c.z);
    ExpectTransformedIsCurrent(v);
    EXPECT_DOUBLE_EQ(v.Length, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
  }
}

TEST(TVector3, SettersChangeOneCoordinateInBothTriples) {
  TVector3 v = Vec(1, 2, 2);
  v.Transformed[0] = v.Transformed[1] = v.Transformed[2] = 99;
  v.SetY(-6);
  ExpectTriple(v, 1, -6, 2);
  EXPECT_EQ(v.Transformed[0], 99);
  EXPECT_EQ(v.Transformed[1], -6);
  EXPECT_EQ(v.Transformed[2], 99);
  EXPECT_DOUBLE_EQ(v.Length, std::sqrt(41.0));
  v.SetX(0);
  v.SetZ(0);
  EXPECT_EQ(v.Length, 6);
  EXPECT_EQ(v.Transformed[0], 0);
  EXPECT_EQ(v.Transformed[2], 0);
}

TEST(TVector3, AssignCopiesBothTriples) {
  TBasis turned;
  turned.SetAngleX(90);
  TVector3 source = Vec(0, 3, 4);
  source.Transform(turned, false);  // Transformed now differs from the current triple
  TVector3 target = Vec(7, 7, 7);
  target.Assign(source);
  ExpectTriple(target, 0, 3, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target.Transformed[i], source.Transformed[i]);
  EXPECT_EQ(target.Length, 5);
}

TEST(TVector3, ClearKeepsTheCachedLength) {
  TVector3 v = Vec(3, 4, 0);
  v.Clear();
  ExpectTriple(v, 0, 0, 0);
  ExpectTransformedIsCurrent(v);
  EXPECT_EQ(v.Length, 5);
  v.UpdateLength();
  EXPECT_EQ(v.Length, 0);
}

TEST(TVector3, NormalizeUsesTheCachedLengthAndSnapsTinyCoordinates) {
  TVector3 v = Vec(3, 4, 0);
  v.Normalize();
  ExpectTriple(v, 0.6, 0.8, 0);
  ExpectTransformedIsCurrent(v);
  EXPECT_EQ(v.Length, 1);

  TVector3 w = Vec(1e-12, 1, 0);
  w.Normalize();
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.y, 1);
  EXPECT_EQ(w.Transformed[0], 0);

  // With a stale length the division is by that length, not the true one.
  TVector3 stale = Vec(3, 4, 0);
  stale.Length = 10;
  stale.Normalize();
  ExpectTriple(stale, 0.3, 0.4, 0);
  EXPECT_EQ(stale.Length, 1);
}

TEST(TVector3, CosAngleAndDistance) {
  EXPECT_NEAR(Vec(1, 0, 0).CosAngle(Vec(1, 1, 0)), std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(Vec(2, 0, 0).CosAngle(Vec(-3, 0, 0)), -1, 1e-15);
  EXPECT_EQ(Vec(0, 0, 5).CosAngle(Vec(4, 3, 0)), 0);
  EXPECT_EQ(Vec(1, 2, 3).DistanceTo(Vec(4, 6, 3)), 5);
  EXPECT_EQ(Sqr(-1.5), 2.25);
}

TEST(TVector3, TransformMapsThroughTheBasisColumns) {
  TBasis basis;
  basis.E1 = Vec(0, 1, 0);
  basis.E2 = Vec(0, 0, 2);
  basis.E3 = Vec(1, 0, 0);
  TVector3 v = Vec(1, 2, 3);  // view image: 1*E1 + 2*E2 + 3*E3 = (3, 1, 4)

  TVector3 kept = v;
  kept.Transform(basis, false);
  ExpectTriple(kept, 1, 2, 3);
  EXPECT_EQ(kept.Transformed[0], 3);
  EXPECT_EQ(kept.Transformed[1], 1);
  EXPECT_EQ(kept.Transformed[2], 4);

  TVector3 committed = v;
  committed.Transform(basis, true);
  ExpectTriple(committed, 3, 1, 4);
  ExpectTransformedIsCurrent(committed);
}

TEST(TVector3, RotationsAndTransformLeaveTheCachedLength) {
  TBasis basis;
  basis.SetAngleX(30);
  basis.SetAngleY(45);
  const std::function<void(TVector3&)> ops[] = {
      [&](TVector3& v) { v.RotateX(basis); },
      [&](TVector3& v) { v.RotateY(basis); },
      [&](TVector3& v) { v.Transform(basis, false); },
      [&](TVector3& v) { v.Transform(basis, true); },
  };
  for (const auto& op : ops) {
    TVector3 v = Vec(1, 2, 3);
    v.Length = 7;  // deliberately stale
    op(v);
    EXPECT_EQ(v.Length, 7);
  }
}

TEST(TVector3, RotationsTurnAboutTheViewAxes) {
  TBasis quarter;
  quarter.SetAngleX(90);
  quarter.SetAngleY(90);

  TVector3 y = Vec(0, 1, 0);  // about x: y goes to z
  y.RotateX(quarter);
  ExpectTriple(y, 0, 0, 1, 1e-15);
  ExpectTransformedIsCurrent(y);

  TVector3 x = Vec(1, 0, 0);  // about y: x goes to -z
  x.RotateY(quarter);
  ExpectTriple(x, 0, 0, -1, 1e-15);
  ExpectTransformedIsCurrent(x);
}

TEST(TBasis, StartsAsTheIdentityAndResetKeepsTheOrigin) {
  TBasis basis;
  ExpectTriple(basis.E1, 1, 0, 0);
  ExpectTriple(basis.E2, 0, 1, 0);
  ExpectTriple(basis.E3, 0, 0, 1);
  for (const TVector3* e : {&basis.E1, &basis.E2, &basis.E3}) EXPECT_EQ(e->Length, 1);
  ExpectTriple(basis.Origin, 0, 0, 0);
  EXPECT_EQ(basis.CosX, 1);
  EXPECT_EQ(basis.SinY, 0);
  EXPECT_EQ(basis.AngleX, 0);

  basis.SetAngleX(30);
  basis.SetAngleY(-50);
  basis.Origin.SetX(5);
  basis.Reset();
  ExpectTriple(basis.E1, 1, 0, 0);
  ExpectTriple(basis.E2, 0, 1, 0);
  ExpectTriple(basis.E3, 0, 0, 1);
  EXPECT_EQ(basis.AngleX, 0);
  EXPECT_EQ(basis.AngleY, 0);
  EXPECT_EQ(basis.CosX, 1);
  EXPECT_EQ(basis.SinX, 0);
  EXPECT_EQ(basis.CosY, 1);
  EXPECT_EQ(basis.SinY, 0);
  EXPECT_EQ(basis.Origin.x, 5);
}

TEST(TBasis, SetAngleRotatesByTheChangeOnly) {
  TBasis basis;
  basis.SetAngleX(90);
  ExpectTriple(basis.E2, 0, 0, 1, 1e-15);
  ExpectTriple(basis.E3, 0, -1, 0, 1e-15);
  EXPECT_EQ(basis.AngleX, 90);

  // The same angle again is no change and no rotation.
  const TVector3 before = basis.E2;
  basis.SetAngleX(90);
  ExpectTriple(basis.E2, before.x, before.y, before.z);

  // Back to 0 undoes it, up to rounding.
  basis.SetAngleX(0);
  ExpectTriple(basis.E1, 1, 0, 0, 1e-15);
  ExpectTriple(basis.E2, 0, 1, 0, 1e-15);
  ExpectTriple(basis.E3, 0, 0, 1, 1e-15);

  // Two steps compose to the same turn as one.
  TBasis stepped, direct;
  stepped.SetAngleY(10);
  stepped.SetAngleY(40);
  direct.SetAngleY(40);
  EXPECT_EQ(stepped.AngleY, 40);
  ExpectTriple(stepped.E1, direct.E1.x, direct.E1.y, direct.E1.z, 1e-15);
  ExpectTriple(stepped.E3, direct.E3.x, direct.E3.y, direct.E3.z, 1e-15);
  // The last step, not the total, is what the sine and cosine hold.
  EXPECT_NEAR(stepped.SinY, 0.5, 1e-15);
  // About the view's y axis the model's x axis turns towards -z.
  ExpectTriple(direct.E1, std::cos(40 * Pi / 180), 0, -std::sin(40 * Pi / 180), 1e-15);
}

TEST(Sign, ZeroCountsAsPositive) {
  struct Case {
    double x;
    int sign;
  };
  const Case cases[] = {{0.0, 1}, {-0.0, 1}, {1e-300, 1}, {-1e-300, -1}, {2.5, 1}, {-7, -1}};
  for (const Case& c : cases) EXPECT_EQ(Sign(c.x), c.sign) << c.x;
}

TEST(RoundToInt, RoundsHalvesTowardZeroAndClampsAtTheEnds) {
  const double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    int value;
  };
  const Case cases[] = {
      {0, 0},
      {0.5, 0},
      {-0.5, 0},
      {0.4999, 0},
      {-0.6, -1},
      {2.5, 2},
      {-2.5, -2},
      {2.5000001, 3},
      {-2.5000001, -3},
      {3.7, 4},
      {-3.2, -3},
      {100.0, 100},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, INT_MAX},
      {-1e300, INT_MIN},
      {Inf, INT_MAX},
      {-Inf, INT_MIN},
      {2147483646.6, INT_MAX},
      {2147483647.0, INT_MAX},
      {2147483647.5, INT_MAX},
      {-2147483647.6, INT_MIN},
      {-2147483648.5, INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.value) << c.x;
}

}  // namespace
}  // namespace karven
