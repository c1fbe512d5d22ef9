// ReduceCell: centred cell -> primitive cell -> Niggli reduced cell.
//
// The reduction is the procedure of I. Křivý and B. Gruber, Acta Cryst. A32 (1976)
// 297-298, steps A1 to A8, run on the metric parameters A, B, C, ξ, η, ζ. Every
// decision reads a copy rounded to whole units; the doubles only follow the same
// transformations. That rounding is the only tolerance, and no epsilon appears
// anywhere. The unit is 1 Å² for every cell whose primitive edges are 2 Å or longer,
// which every crystal has: parameters within half an Å² of each other count as equal.
// A smaller cell is measured in a unit that is a power of 4 smaller, so that its
// shortest edge is 8 to 16 units long: the tolerance follows the cell's scale, and
// such a cell is reduced exactly as the same cell magnified by a power of 2 into
// that range.
#include "geometry/niggli.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "geometry/fractional.h"
#include "geometry/vtypes.h"
#include "platform/frontend.h"

namespace karven {

namespace {

// Ordinary cells settle in well under twenty passes; the limit ends the cycles that
// the rounded copy of a flat or extremely elongated cell can fall into.
constexpr int MaxPasses = 100;

// The integer copy is a 32-bit one. It is carried in 64 bits so that a step that
// leaves that range is caught afterwards instead of overflowing.
constexpr std::int64_t Int32Min = INT32_MIN;
constexpr std::int64_t Int32Max = INT32_MAX;
// 2^31: a metric double must stay below this magnitude to be rounded into 32 bits.
constexpr double Int32Limit = 2147483648.0;
// The smallest square of the shortest primitive edge that is reduced in units of
// 1 Å²; a cell below it is measured in units that bring that square to at least
// ScaledSmallestSquare (see above).
constexpr double SmallestUnscaledSquare = 4.0;
constexpr double ScaledSmallestSquare = 64.0;

constexpr double DegreesToRadians = Pi / 180;
constexpr double RadiansToDegrees = 180 / Pi;
// TFractionalToCartesian (stage 1) writes its factor Pi * (1.0 / 180); it is this
// same double, so every stage turns degrees into radians alike.
static_assert(DegreesToRadians == Pi * (1.0 / 180));

// The primitive basis vectors P1, P2, P3 of each centring, as coefficients of the
// edges a, b, c of the centred cell; row k is lattice code k + 1.
constexpr double Third = 1.0 / 3;
constexpr double TwoThirds = 2.0 / 3;
constexpr double CentringTable[7][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},                                                 // P
    {{1, 0, 0}, {0, 1, 0}, {0.5, 0.5, 0.5}},                                           // I
    {{TwoThirds, Third, Third}, {-Third, Third, Third}, {-Third, -TwoThirds, Third}},  // R obverse
    {{0.5, 0, 0.5}, {0.5, 0.5, 0}, {0, 0.5, 0.5}},                                     // F
    {{1, 0, 0}, {0, 1, 0}, {0, 0.5, 0.5}},                                             // A
    {{0.5, 0, 0.5}, {0, 1, 0}, {0, 0, 1}},                                             // B
    {{1, 0, 0}, {0.5, 0.5, 0}, {0, 0, 1}},                                             // C
};

// Shows the box of a cell that cannot be reduced; the Niggli fields keep the
// primitive cell.
bool NoNiggliCell() {
  ShowError(MsgNoNiggliCell);
  return false;
}

bool FitsInt32Metric(double v) { return std::isfinite(v) && std::fabs(v) < Int32Limit; }

// True when the product n1 * n2 * n3 is positive, from the signs alone so that the
// product itself can never overflow.
bool ProductIsPositive(std::int64_t n1, std::int64_t n2, std::int64_t n3) {
  if (n1 == 0 || n2 == 0 || n3 == 0) return false;
  const int negatives = (n1 < 0) + (n2 < 0) + (n3 < 0);
  return negatives % 2 == 0;
}

// The six metric parameters: A = |P1|², B = |P2|², C = |P3|² (Å²) and
// ξ = 2 P2·P3, η = 2 P1·P3, ζ = 2 P1·P2 (Å²).
template <typename T>
struct TMetric {
  T A, B, C, Xi, Eta, Zeta;
};

bool FitsInt32(const TMetric<std::int64_t>& n) {
  for (std::int64_t v : {n.A, n.B, n.C, n.Xi, n.Eta, n.Zeta})
    if (v < Int32Min || v > Int32Max) return false;
  return true;
}

// One pass of the reduction, after its pass counter has been advanced.
enum class TStepResult { Unchanged, Changed, OutOfRange };

TStepResult ReductionPass(TMetric<std::int64_t>& n, TMetric<double>& d) {
  bool changed = false;

  // A1
  if (n.A > n.B || (n.A == n.B && std::abs(n.Xi) > std::abs(n.Eta))) {
    std::swap(n.A, n.B);
    std::swap(n.Xi, n.Eta);
    std::swap(d.A, d.B);
    std::swap(d.Xi, d.Eta);
    changed = true;
  }

  // A2
  if (n.B > n.C || (n.B == n.C && std::abs(n.Eta) > std::abs(n.Zeta))) {
    std::swap(n.B, n.C);
    std::swap(n.Eta, n.Zeta);
    std::swap(d.B, d.C);
    std::swap(d.Eta, d.Zeta);
    return TStepResult::Changed;
  }

  // A3, A4: all three angles acute or all three non-acute. Not a change: the
  // next steps test the signs it sets.
  if (ProductIsPositive(n.Xi, n.Eta, n.Zeta)) {
    n.Xi = std::abs(n.Xi);
    n.Eta = std::abs(n.Eta);
    n.Zeta = std::abs(n.Zeta);
    d.Xi = std::fabs(d.Xi);
    d.Eta = std::fabs(d.Eta);
    d.Zeta = std::fabs(d.Zeta);
  } else {
    n.Xi = -std::abs(n.Xi);
    n.Eta = -std::abs(n.Eta);
    n.Zeta = -std::abs(n.Zeta);
    d.Xi = -std::fabs(d.Xi);
    d.Eta = -std::fabs(d.Eta);
    d.Zeta = -std::fabs(d.Zeta);
  }
  // Negating -2^31 already leaves the 32-bit range.
  if (!FitsInt32(n)) return TStepResult::OutOfRange;

  // Steps A5 to A8 each end the pass when they apply. The integer and the double
  // updates each read their own values as they stood before the step, and each
  // takes its sign from its own copy.
  const auto changedAndChecked = [&n] {
    return FitsInt32(n) ? TStepResult::Changed : TStepResult::OutOfRange;
  };

  // A5
  if (std::abs(n.Xi) > n.B || (n.Xi == n.B && 2 * n.Eta < n.Zeta) || (n.Xi == -n.B && n.Zeta < 0)) {
    const std::int64_t s = Sign(n.Xi);
    n.C = n.B + n.C - s * n.Xi;
    n.Eta = n.Eta - s * n.Zeta;
    n.Xi = n.Xi - s * 2 * n.B;
    const double ds = Sign(d.Xi);
    d.C = (d.B + d.C) - ds * d.Xi;
    d.Eta = d.Eta - ds * d.Zeta;
    d.Xi = d.Xi - ds * 2 * d.B;
    return changedAndChecked();
  }

  // A6
  if (std::abs(n.Eta) > n.A || (n.Eta == n.A && 2 * n.Xi < n.Zeta) ||
      (n.Eta == -n.A && n.Zeta < 0)) {
    const std::int64_t s = Sign(n.Eta);
    n.C = n.A + n.C - s * n.Eta;
    n.Xi = n.Xi - s * n.Zeta;
    n.Eta = n.Eta - s * 2 * n.A;
    const double ds = Sign(d.Eta);
    d.C = (d.A + d.C) - ds * d.Eta;
    d.Xi = d.Xi - ds * d.Zeta;
    d.Eta = d.Eta - ds * 2 * d.A;
    return changedAndChecked();
  }

  // A7
  if (std::abs(n.Zeta) > n.A || (n.Zeta == n.A && 2 * n.Xi < n.Eta) ||
      (n.Zeta == -n.A && n.Eta < 0)) {
    const std::int64_t s = Sign(n.Zeta);
    n.B = n.A + n.B - s * n.Zeta;
    n.Xi = n.Xi - s * n.Eta;
    n.Zeta = n.Zeta - s * 2 * n.A;
    const double ds = Sign(d.Zeta);
    d.B = (d.A + d.B) - ds * d.Zeta;
    d.Xi = d.Xi - ds * d.Eta;
    d.Zeta = d.Zeta - ds * 2 * d.A;
    return changedAndChecked();
  }

  // A8
  const std::int64_t sum = n.A + n.B + n.Xi + n.Eta + n.Zeta;
  if (sum < 0 || (sum == 0 && 2 * (n.A + n.Eta) + n.Zeta > 0)) {
    n.C = n.A + n.B + n.C + n.Xi + n.Eta + n.Zeta;
    n.Xi = 2 * n.B + n.Xi + n.Zeta;
    n.Eta = 2 * n.A + n.Eta + n.Zeta;
    d.C = d.A + d.B + d.C + d.Xi + d.Eta + d.Zeta;
    d.Xi = 2 * d.B + d.Xi + d.Zeta;
    d.Eta = 2 * d.A + d.Eta + d.Zeta;
    return changedAndChecked();
  }

  // Only A1 can leave the pass with a change.
  return changed ? TStepResult::Changed : TStepResult::Unchanged;
}

// The power of 4 by which the metric of a small cell is multiplied, so that its
// smallest square reaches ScaledSmallestSquare while its largest value stays well
// within 32 bits; 1 for every cell of ordinary size. A power of 4 keeps the scaled
// values, and the lengths taken back from them, exact.
double MetricScale(const TMetric<double>& d) {
  const double smallest = std::fmin(d.A, std::fmin(d.B, d.C));
  double largest = 0;
  for (double v : {d.A, d.B, d.C, d.Xi, d.Eta, d.Zeta}) largest = std::fmax(largest, std::fabs(v));
  double scale = 1;
  if (!(smallest > 0) || smallest >= SmallestUnscaledSquare) return scale;
  while (smallest * scale < ScaledSmallestSquare && largest * scale * 4 < Int32Limit / 2)
    scale *= 4;
  return scale;
}

}  // namespace

bool ReduceCell(TCell& cell) {
  // Stage 1, step 1: the edges of the given cell in a Cartesian frame, a along x
  // and b in the xy plane.
  const TFractionalToCartesian frame(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);

  // Step 2: the lattice code picks the centring's rows; a code outside 1..7 is refused.
  if (cell.lattice < 1 || cell.lattice > 7) {
    ShowError(MsgUnknownCentering);
    return false;
  }
  const double(&row)[3][3] = CentringTable[cell.lattice - 1];

  // Step 3: the primitive vectors, with their cached lengths current. A row of the
  // table holds the fractional coordinates of one of them in the given cell.
  TVector3 p[3];
  for (int k = 0; k < 3; ++k) p[k] = frame.Convert(row[k][0], row[k][1], row[k][2]);

  // Step 4: the primitive cell stays in the record when the reduction fails.
  cell.na = p[0].Length;
  cell.nb = p[1].Length;
  cell.nc = p[2].Length;
  cell.nalpha = std::acos(p[1].CosAngle(p[2])) * RadiansToDegrees;
  cell.nbeta = std::acos(p[0].CosAngle(p[2])) * RadiansToDegrees;
  cell.ngamma = std::acos(p[0].CosAngle(p[1])) * RadiansToDegrees;

  // Step 5: the metric parameters of the primitive cell, and their copy in whole units.
  TMetric<double> d;
  d.A = cell.na * cell.na;
  d.B = cell.nb * cell.nb;
  d.C = cell.nc * cell.nc;
  d.Xi = 2 * cell.nb * cell.nc * std::cos(cell.nalpha * DegreesToRadians);
  d.Eta = 2 * cell.na * cell.nc * std::cos(cell.nbeta * DegreesToRadians);
  d.Zeta = 2 * cell.na * cell.nb * std::cos(cell.ngamma * DegreesToRadians);
  // Values that describe no cell (a zero edge, a zero sine, 1 - cb² - w² < 0) end
  // up as NaN here, and huge ones cannot be rounded into 32 bits: neither can be
  // reduced.
  for (double v : {d.A, d.B, d.C, d.Xi, d.Eta, d.Zeta}) {
    if (!FitsInt32Metric(v)) return NoNiggliCell();
  }
  const double scale = MetricScale(d);
  for (double* v : {&d.A, &d.B, &d.C, &d.Xi, &d.Eta, &d.Zeta}) *v *= scale;
  TMetric<std::int64_t> n = {RoundToInt(d.A),  RoundToInt(d.B),   RoundToInt(d.C),
                             RoundToInt(d.Xi), RoundToInt(d.Eta), RoundToInt(d.Zeta)};

  // Stage 2: passes of the reduction steps until one changes nothing.
  int passes = 0;
  for (;;) {
    if (++passes > MaxPasses) return NoNiggliCell();
    const TStepResult result = ReductionPass(n, d);
    if (result == TStepResult::OutOfRange) return NoNiggliCell();
    if (result == TStepResult::Unchanged) break;
  }

  // Result. A shortest vector whose square rounds to 0 units is below what the
  // integer copy resolves; flat cells (an angle of 0 or 180) reduce to such a
  // vector or to NaN, and are no cell either. The angles do not depend on the unit.
  const double unit = std::sqrt(scale);
  const double na = std::sqrt(d.A) / unit, nb = std::sqrt(d.B) / unit, nc = std::sqrt(d.C) / unit;
  const double nalpha = std::acos(d.Xi / (2 * nb * nc * scale)) * RadiansToDegrees;
  const double nbeta = std::acos(d.Eta / (2 * na * nc * scale)) * RadiansToDegrees;
  const double ngamma = std::acos(d.Zeta / (2 * na * nb * scale)) * RadiansToDegrees;
  // The doubles must agree: the integer copy of a flat cell can keep a unit of
  // rounding where the vector itself has vanished.
  bool isCell = n.A > 0 && RoundToInt(d.A) > 0;
  for (double v : {na, nb, nc, nalpha, nbeta, ngamma}) isCell = isCell && std::isfinite(v);
  if (!isCell) return NoNiggliCell();
  cell.na = na;
  cell.nb = nb;
  cell.nc = nc;
  cell.nalpha = nalpha;
  cell.nbeta = nbeta;
  cell.ngamma = ngamma;
  return true;
}

}  // namespace karven
