// The cell texts and the Niggli reduction: known cells, equivalent settings, failures.
#include "geometry/niggli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "geometry/cell.h"
#include "geometry/vtypes.h"
#include "support/cells.h"
#include "support/recording_frontend.h"

namespace karven {
namespace {

using test::MakeCell;

using test::TRecordingFrontEnd;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Three Cartesian vectors (Å) and the cell they span.
struct TVec {
  double x, y, z;
};
TVec operator+(TVec u, TVec v) { return {u.x + v.x, u.y + v.y, u.z + v.z}; }
TVec operator*(double k, TVec v) { return {k * v.x, k * v.y, k * v.z}; }
double Dot(TVec u, TVec v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

TCell CellOfBasis(TVec p1, TVec p2, TVec p3) {
  const double l1 = std::sqrt(Dot(p1, p1)), l2 = std::sqrt(Dot(p2, p2)),
               l3 = std::sqrt(Dot(p3, p3));
  const double deg = 180 / Pi;
  return MakeCell(l1, l2, l3, std::acos(Dot(p2, p3) / (l2 * l3)) * deg,
                  std::acos(Dot(p1, p3) / (l1 * l3)) * deg,
                  std::acos(Dot(p1, p2) / (l1 * l2)) * deg, LatticeP);
}

bool SameValue(double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; }

void ExpectInputUnchanged(const TCell& before, const TCell& after) {
  EXPECT_TRUE(SameValue(after.a, before.a));
  EXPECT_TRUE(SameValue(after.b, before.b));
  EXPECT_TRUE(SameValue(after.c, before.c));
  EXPECT_TRUE(SameValue(after.alpha, before.alpha));
  EXPECT_TRUE(SameValue(after.beta, before.beta));
  EXPECT_TRUE(SameValue(after.gamma, before.gamma));
  EXPECT_EQ(after.lattice, before.lattice);
}

void ExpectOneErrorBox(const TRecordingFrontEnd& frontEnd, const char* text) {
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, text);
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::Ok);
}

void ExpectNiggliNear(const TCell& cell, const TCell& expected, double tolerance) {
  EXPECT_NEAR(cell.na, expected.na, tolerance);
  EXPECT_NEAR(cell.nb, expected.nb, tolerance);
  EXPECT_NEAR(cell.nc, expected.nc, tolerance);
  EXPECT_NEAR(cell.nalpha, expected.nalpha, tolerance);
  EXPECT_NEAR(cell.nbeta, expected.nbeta, tolerance);
  EXPECT_NEAR(cell.ngamma, expected.ngamma, tolerance);
}

bool SameNiggli(const TCell& x, const TCell& y, double tolerance) {
  return std::fabs(x.na - y.na) <= tolerance && std::fabs(x.nb - y.nb) <= tolerance &&
         std::fabs(x.nc - y.nc) <= tolerance && std::fabs(x.nalpha - y.nalpha) <= tolerance &&
         std::fabs(x.nbeta - y.nbeta) <= tolerance && std::fabs(x.ngamma - y.ngamma) <= tolerance;
}

TEST(CellText, ShowsSixValuesWithFourDecimals) {
  TCell cubic = MakeCell(10, 10, 10, 90, 90, 90, LatticeP);
  EXPECT_EQ(CellText(cubic),
            "Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, gamma=90.0000;");

  TCell cell = MakeCell(-3.5, 7.81024968, 1234.56789, 96.38256, 0.00004, 179.99996, LatticeC);
  cell.na = 1;
  cell.nb = -0.25;
  cell.nc = 12.34564;
  cell.nalpha = 60;
  cell.nbeta = 109.47122;
  cell.ngamma = 100.38886;
  EXPECT_EQ(CellText(cell),
            "Cell: a=-3.5000, b=7.8102, c=1234.5679; alpha=96.3826, beta=0.0000, gamma=180.0000;");
  EXPECT_EQ(NiggliText(cell),
            "Niggli Cell: a=1.0000, b=-0.2500, c=12.3456; alpha=60.0000, beta=109.4712, "
            "gamma=100.3889;");
}

TEST(ReduceCell, ReducesKnownCells) {
  struct Case {
    const char* name;
    TCell cell;
    const char* niggli;
  };
  const Case cases[] = {
      {"cubic P", MakeCell(10, 10, 10, 90, 90, 90, LatticeP),
       "Niggli Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, gamma=90.0000;"},
      {"cubic F", MakeCell(10, 10, 10, 90, 90, 90, LatticeF),
       "Niggli Cell: a=7.0711, b=7.0711, c=7.0711; alpha=60.0000, beta=60.0000, gamma=60.0000;"},
      {"cubic I", MakeCell(10, 10, 10, 90, 90, 90, LatticeI),
       "Niggli Cell: a=8.6603, b=8.6603, c=8.6603; alpha=109.4712, beta=109.4712, "
       "gamma=109.4712;"},
      {"edges come back sorted", MakeCell(12, 10, 8, 90, 90, 90, LatticeP),
       "Niggli Cell: a=8.0000, b=10.0000, c=12.0000; alpha=90.0000, beta=90.0000, gamma=90.0000;"},
      // 100.4 Å² rounds to 100 like the others, so no exchange is made.
      {"squares within rounding count as equal", MakeCell(10, 10.02, 10, 90, 90, 90, LatticeP),
       "Niggli Cell: a=10.0000, b=10.0200, c=10.0000; alpha=90.0000, beta=90.0000, gamma=90.0000;"},
      // One acute angle and two right ones: the product of the cosines is zero,
      // so all three become non-acute.
      {"acute angle made obtuse", MakeCell(12, 10, 8, 90, 80, 90, LatticeP),
       "Niggli Cell: a=8.0000, b=10.0000, c=12.0000; alpha=90.0000, beta=100.0000, "
       "gamma=90.0000;"},
      {"monoclinic C", MakeCell(10, 12, 8, 90, 100, 90, LatticeC),
       "Niggli Cell: a=7.8102, b=7.8102, c=8.0000; alpha=96.3826, beta=96.3826, gamma=100.3889;"},
      // The hexagonal a and b (10 Å) are shorter than the rhombohedral vector
      // sqrt(a²/3 + c²/9) = 11.5470 Å, which makes acos(50 / 115.47) with each.
      {"rhombohedral on hexagonal axes", MakeCell(10, 10, 30, 90, 90, 120, LatticeR),
       "Niggli Cell: a=10.0000, b=10.0000, c=11.5470; alpha=64.3411, beta=64.3411, gamma=60.0000;"},
      // The largest whole edge whose square stays below 2^31.
      {"edge of 46340", MakeCell(46340, 46340, 46340, 90, 90, 90, LatticeP),
       "Niggli Cell: a=46340.0000, b=46340.0000, c=46340.0000; alpha=90.0000, beta=90.0000, "
       "gamma=90.0000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingFrontEnd frontEnd;
    TCell cell = c.cell;
    EXPECT_TRUE(ReduceCell(cell));
    EXPECT_EQ(NiggliText(cell), c.niggli);
    EXPECT_TRUE(frontEnd.Messages.empty());
    ExpectInputUnchanged(c.cell, cell);
  }
}

// Whatever setting a file uses, the cell query finds it through this property.
TEST(ReduceCell, OneLatticeInAnySettingReducesToOneCell) {
  const double s100 = std::sin(100 * Pi / 180), c100 = std::cos(100 * Pi / 180);
  const TVec monoA{10, 0, 0}, monoB{0, 12, 0}, monoC{8 * c100, 0, 8 * s100};
  const TVec hexA{10, 0, 0}, hexB{-5, 5 * std::sqrt(3.0), 0}, hexC{0, 0, 30};
  const TVec x{10, 0, 0}, y{0, 10, 0}, z{0, 0, 10};
  // A triclinic cell built from its own parameters, to change its basis below.
  const TCell tri = MakeCell(10, 20, 30, 90, 100, 110, LatticeP);
  const double cb = std::cos(100 * Pi / 180), cg = std::cos(110 * Pi / 180),
               sg = std::sin(110 * Pi / 180);
  const double w = (0 - cb * cg) / sg;  // cos(alpha) = 0
  const TVec triA{10, 0, 0}, triB{20 * cg, 20 * sg, 0},
      triC{30 * cb, 30 * w, 30 * std::sqrt(1 - cb * cb - w * w)};

  struct Case {
    const char* name;
    TCell first, second;
  };
  const Case cases[] = {
      {"cyclic permutation", tri, MakeCell(20, 30, 10, 100, 110, 90, LatticeP)},
      {"another basis of the same lattice", tri,
       CellOfBasis(triA, triB + triA, triC + 2 * triA + -1 * triB)},
      {"monoclinic C and its primitive cell", MakeCell(10, 12, 8, 90, 100, 90, LatticeC),
       CellOfBasis(monoA, 0.5 * (monoA + monoB), monoC)},
      // The same monoclinic lattice with the centred face relabelled as A and as B.
      {"monoclinic C and A", MakeCell(10, 12, 8, 90, 100, 90, LatticeC),
       MakeCell(8, 10, 12, 90, 90, 100, LatticeA)},
      {"monoclinic C and B", MakeCell(10, 12, 8, 90, 100, 90, LatticeC),
       MakeCell(10, 8, 12, 90, 90, 100, LatticeB)},
      {"rhombohedral and its primitive cell", MakeCell(10, 10, 30, 90, 90, 120, LatticeR),
       CellOfBasis((1.0 / 3) * (2 * hexA + hexB + hexC), (1.0 / 3) * (-1 * hexA + hexB + hexC),
                   (1.0 / 3) * (-1 * hexA + -2 * hexB + hexC))},
      {"cubic F and its primitive cell", MakeCell(10, 10, 10, 90, 90, 90, LatticeF),
       CellOfBasis(0.5 * (x + z), 0.5 * (x + y), 0.5 * (y + z))},
      {"cubic I and its primitive cell", MakeCell(10, 10, 10, 90, 90, 90, LatticeI),
       CellOfBasis(x, y, 0.5 * (x + y + z))},
      // A negative edge reverses one axis, which spans the same lattice.
      {"negative edge, P", tri, MakeCell(10, -20, 30, 90, 100, 110, LatticeP)},
      {"negative edge, C", MakeCell(10, 12, 8, 90, 100, 90, LatticeC),
       MakeCell(-10, 12, 8, 90, 100, 90, LatticeC)},
      {"negative edges, I", MakeCell(10, 10, 10, 90, 90, 90, LatticeI),
       MakeCell(-10, 10, -10, 90, 90, 90, LatticeI)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingFrontEnd frontEnd;
    TCell first = c.first, second = c.second;
    ASSERT_TRUE(ReduceCell(first));
    ASSERT_TRUE(ReduceCell(second));
    ExpectNiggliNear(second, first, 1e-9);
    EXPECT_TRUE(frontEnd.Messages.empty());
  }
}

// Lattices with integer coordinates have integer metric parameters, so the ties that
// the special conditions of A1, A2 and A5 to A8 settle come up often; every setting
// must still give the same cell. The generator is seeded, so the cases are fixed.
TEST(ReduceCell, EverySettingOfAnIntegerLatticeGivesTheSameCell) {
  std::mt19937 random(20240601);
  // Raw engine output (fully specified) rather than a distribution (not portable).
  const auto draw = [&random](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  const auto det = [](const int m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  constexpr int Lattices = 4000, SettingsPerLattice = 5;
  constexpr double Scale = 2;  // Å per coordinate step: edges from 2 to about 14 Å
  TRecordingFrontEnd frontEnd;
  for (int l = 0; l < Lattices; ++l) {
    int basis[3][3];
    do {
      for (auto& row : basis)
        for (int& v : row) v = draw(-4, 4);
    } while (det(basis) == 0);
    TVec v[3];
    for (int i = 0; i < 3; ++i)
      v[i] = {Scale * basis[i][0], Scale * basis[i][1], Scale * basis[i][2]};
    TCell reference = CellOfBasis(v[0], v[1], v[2]);
    ASSERT_TRUE(ReduceCell(reference)) << CellText(reference);

    for (int s = 0; s < SettingsPerLattice; ++s) {
      int m[3][3];  // a unimodular change of basis
      do {
        for (auto& row : m)
          for (int& e : row) e = draw(-2, 2);
      } while (std::abs(det(m)) != 1);
      TVec w[3];
      for (int i = 0; i < 3; ++i) w[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
      TCell setting = CellOfBasis(w[0], w[1], w[2]);
      const TCell given = setting;
      ASSERT_TRUE(ReduceCell(setting)) << CellText(given);
      ASSERT_TRUE(SameNiggli(setting, reference, 1e-6))
          << CellText(given) << " gives " << NiggliText(setting) << " but " << CellText(reference)
          << " gives " << NiggliText(reference);
    }
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST(ReduceCell, UnknownCentringShowsItsBoxAndChangesNothing) {
  for (int lattice : {0, 8, -1, 100}) {
    SCOPED_TRACE(lattice);
    TRecordingFrontEnd frontEnd;
    TCell before = MakeCell(10, 10, 10, 90, 90, 90, lattice);
    before.na = 1, before.nb = 2, before.nc = 3;
    before.nalpha = 4, before.nbeta = 5, before.ngamma = 6;
    TCell cell = before;
    EXPECT_FALSE(ReduceCell(cell));
    ExpectOneErrorBox(frontEnd, MsgUnknownCentering);
    ExpectInputUnchanged(before, cell);
    ExpectNiggliNear(cell, before, 0);
  }
}

void ExpectNoNiggliCell(const TCell& before) {
  TRecordingFrontEnd frontEnd;
  TCell cell = before;
  EXPECT_FALSE(ReduceCell(cell));
  ExpectOneErrorBox(frontEnd, MsgNoNiggliCell);
  ExpectInputUnchanged(before, cell);
}

// Flat, empty or non-finite cells stay so under every centring.
TEST(ReduceCell, ValuesThatDescribeNoCellFailWithTheNiggliBox) {
  struct Case {
    const char* name;
    double a, b, c, alpha, beta, gamma;
  };
  const Case cases[] = {
      {"alpha 0", 10, 10, 10, 0, 90, 90},
      {"beta 0", 10, 10, 10, 90, 0, 90},
      {"gamma 0", 10, 10, 10, 90, 90, 0},
      {"alpha 180", 10, 10, 10, 180, 90, 90},
      {"beta 180", 10, 10, 10, 90, 180, 90},
      {"gamma 180", 10, 10, 10, 90, 90, 180},
      {"angles that do not close", 10, 10, 10, 60, 60, 170},
      {"three angles of 120", 10, 10, 10, 120, 120, 120},
      {"a 0", 0, 10, 10, 90, 90, 90},
      {"a tiny, b 0", 1e-3, 0, 1e-3, 90, 90, 90},
      {"tiny and flat", 1e-3, 1e-3, 1e-3, 90, 90, 0},
      {"b 0", 10, 0, 10, 90, 90, 90},
      {"c 0", 10, 10, 0, 90, 90, 90},
      {"all zero", 0, 0, 0, 0, 0, 0},
      {"a NaN", NaN, 10, 10, 90, 90, 90},
      {"beta NaN", 10, 10, 10, 90, NaN, 90},
      {"a 1e308", 1e308, 10, 10, 90, 90, 90},
      {"all edges 1e308", 1e308, 1e308, 1e308, 90, 90, 90},
      {"a infinite", Inf, 10, 10, 90, 90, 90},
      {"gamma infinite", 10, 10, 10, 90, 90, -Inf},
  };
  for (const Case& c : cases) {
    for (int lattice = LatticeP; lattice <= LatticeC; ++lattice) {
      SCOPED_TRACE(std::string(c.name) + ", lattice " + LatticeLetters[lattice - 1]);
      ExpectNoNiggliCell(MakeCell(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, lattice));
    }
  }
}

// A cell far smaller than any crystal's is still a cell, where its squares rounded
// to whole Å² would be 0. Its tolerance follows its scale: shrunk by a power of 2, a
// cell whose shortest primitive edge is 8 to 16 Å reduces to its own reduced cell
// shrunk alike, to the last bit.
TEST(ReduceCell, TinyCellsReduceLikeTheSameCellsMagnified) {
  const TCell cells[] = {
      MakeCell(12, 12, 12, 90, 90, 90, LatticeF),
      MakeCell(11, 13, 9, 90, 100, 90, LatticeC),
      MakeCell(10, 10, 30, 90, 90, 120, LatticeR),
      MakeCell(9.3, 10.1, 11.6, 71.2, 83.9, 102.4, LatticeP),
      MakeCell(12, 10, 9, 90, 80, 90, LatticeI),
  };
  for (int shift : {4, 10, 30}) {
    const double factor = std::ldexp(1.0, -shift);
    for (const TCell& big : cells) {
      TCell tiny = MakeCell(big.a * factor, big.b * factor, big.c * factor, big.alpha, big.beta,
                            big.gamma, big.lattice);
      SCOPED_TRACE(CellText(big) + " / 2^" + std::to_string(shift));
      TCell reduced = big;
      ASSERT_TRUE(ReduceCell(reduced));
      ASSERT_GE(std::fmin(reduced.na, std::fmin(reduced.nb, reduced.nc)), 8);
      TRecordingFrontEnd frontEnd;
      ASSERT_TRUE(ReduceCell(tiny));
      EXPECT_TRUE(frontEnd.Messages.empty());
      EXPECT_EQ(tiny.na, reduced.na * factor);
      EXPECT_EQ(tiny.nb, reduced.nb * factor);
      EXPECT_EQ(tiny.nc, reduced.nc * factor);
      EXPECT_EQ(tiny.nalpha, reduced.nalpha);
      EXPECT_EQ(tiny.nbeta, reduced.nbeta);
      EXPECT_EQ(tiny.ngamma, reduced.ngamma);
    }
  }
  TCell small = MakeCell(0.7, 0.7, 0.7, 90, 90, 90, LatticeP);
  ASSERT_TRUE(ReduceCell(small));
  EXPECT_EQ(
      NiggliText(small),
      "Niggli Cell: a=0.7000, b=0.7000, c=0.7000; alpha=90.0000, beta=90.0000, gamma=90.0000;");
}

TEST(ReduceCell, MetricValuesBeyond32BitsFail) {
  // 46341² is just above 2^31 (46340 is accepted, see ReducesKnownCells).
  ExpectNoNiggliCell(MakeCell(46341, 10, 10, 90, 90, 90, LatticeP));
  // A valid, enormous cell whose integer copy leaves 32 bits on the way; carried on
  // in 64 bits it would come out reduced, but not as the 32-bit copy defines it.
  ExpectNoNiggliCell(MakeCell(38422.740715116779, 37661.941803089139, 45427.055664542102,
                              123.0308409706124, 58.238852059630446, 81.197889871991492, LatticeP));
}

// Two families of P cells that take a known number of passes:
//  - a = b = 10 Å, c = k·b + 10 Å along z is cubic. A5 takes one b off c per pass:
//    k passes and one that finds nothing to do.
//  - a = 10 Å, c = 12 Å, b = k·a + 9 Å along y. A2 exchanges b and c, A6 then takes
//    one a off the long edge per pass, A2 exchanges back, A1 exchanges the 9 Å edge
//    with a, and a last pass finds nothing: k + 4 passes, the change flag of A1
//    alone being what asks for the last one.
TEST(ReduceCell, GivesUpAfterOneHundredPasses) {
  const auto alongB = [](int k) {
    const double c = std::sqrt(100.0 * k * k + 100);
    return MakeCell(10, 10, c, std::acos(10 * k / c) * 180 / Pi, 90, 90, LatticeP);
  };
  const auto alongA = [](int k) {
    const double b = std::sqrt(100.0 * k * k + 81);
    return MakeCell(10, b, 12, 90, 90, std::acos(10 * k / b) * 180 / Pi, LatticeP);
  };
  struct Case {
    const char* name;
    TCell cell;
    const char* niggli;  // nullptr: the 101st pass fails
  };
  const Case cases[] = {
      {"100 passes, A5", alongB(99),
       "Niggli Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
       "gamma=90.0000;"},
      {"101 passes, A5", alongB(100), nullptr},
      {"100 passes, A6 and A1", alongA(96),
       "Niggli Cell: a=9.0000, b=10.0000, c=12.0000; alpha=90.0000, beta=90.0000, "
       "gamma=90.0000;"},
      {"101 passes, A6 and A1", alongA(97), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingFrontEnd frontEnd;
    TCell cell = c.cell;
    if (c.niggli != nullptr) {
      EXPECT_TRUE(ReduceCell(cell));
      EXPECT_EQ(NiggliText(cell), c.niggli);
      EXPECT_TRUE(frontEnd.Messages.empty());
      continue;
    }
    EXPECT_FALSE(ReduceCell(cell));
    ExpectOneErrorBox(frontEnd, MsgNoNiggliCell);
    // The primitive cell of stage 1 stays: for a P cell, the cell as given.
    TCell given = c.cell;
    given.na = given.a, given.nb = given.b, given.nc = given.c;
    given.nalpha = given.alpha, given.nbeta = given.beta, given.ngamma = given.gamma;
    ExpectNiggliNear(cell, given, 1e-9);
  }
}

}  // namespace
}  // namespace karven
