// TVector3, TBasis and the rounding helpers: plain value arithmetic, no allocation.
#include "geometry/vtypes.h"

#include <climits>
#include <cmath>

namespace karven {

namespace {

// Coordinates below this magnitude after Normalize are rounding noise of an axis
// that should be exactly zero; snapping them keeps plane normals clean.
constexpr double NormalizeSnap = 1e-10;

}  // namespace

void TVector3::CopyToTransformed() {
  Transformed[0] = x;
  Transformed[1] = y;
  Transformed[2] = z;
}

void TVector3::Clear() {
  x = y = z = 0;
  CopyToTransformed();
}

void TVector3::SetX(double v) {
  x = v;
  Transformed[0] = v;
  UpdateLength();
}

void TVector3::SetY(double v) {
  y = v;
  Transformed[1] = v;
  UpdateLength();
}

void TVector3::SetZ(double v) {
  z = v;
  Transformed[2] = v;
  UpdateLength();
}

void TVector3::Assign(const TVector3& other) {
  x = other.x;
  y = other.y;
  z = other.z;
  for (int i = 0; i < 3; ++i) Transformed[i] = other.Transformed[i];
  UpdateLength();
}

void TVector3::Add(const TVector3& other) {
  x += other.x;
  y += other.y;
  z += other.z;
  CopyToTransformed();
  UpdateLength();
}

void TVector3::Subtract(const TVector3& other) {
  x -= other.x;
  y -= other.y;
  z -= other.z;
  CopyToTransformed();
  UpdateLength();
}

void TVector3::Scale(double k) {
  x *= k;
  y *= k;
  z *= k;
  CopyToTransformed();
  UpdateLength();
}

void TVector3::Divide(double k) {
  x /= k;
  y /= k;
  z /= k;
  CopyToTransformed();
  UpdateLength();
}

void TVector3::UpdateLength() { Length = std::sqrt(x * x + y * y + z * z); }

void TVector3::Normalize() {
  // The cached length is used on purpose: callers bring it up to date themselves.
  x /= Length;
  y /= Length;
  z /= Length;
  if (std::fabs(x) < NormalizeSnap) x = 0;
  if (std::fabs(y) < NormalizeSnap) y = 0;
  if (std::fabs(z) < NormalizeSnap) z = 0;
  CopyToTransformed();
  Length = 1;
}

double TVector3::CosAngle(const TVector3& other) const {
  // Not clamped to [-1, 1]: callers that take acos of it see NaN for collinear
  // vectors whose rounding overshoots, and the cell reduction treats that as no cell.
  return (x * other.x + y * other.y + z * other.z) / (Length * other.Length);
}

double TVector3::DistanceTo(const TVector3& other) const {
  return std::sqrt(Sqr(x - other.x) + Sqr(y - other.y) + Sqr(z - other.z));
}

void TVector3::Transform(const TBasis& basis, bool commit) {
  // The current triple is read in full before anything is written, so committing
  // in place is safe.
  const double px = x, py = y, pz = z;
  Transformed[0] = px * basis.E1.x + py * basis.E2.x + pz * basis.E3.x;
  Transformed[1] = px * basis.E1.y + py * basis.E2.y + pz * basis.E3.y;
  Transformed[2] = px * basis.E1.z + py * basis.E2.z + pz * basis.E3.z;
  if (commit) {
    x = Transformed[0];
    y = Transformed[1];
    z = Transformed[2];
  }
}

void TVector3::RotateX(const TBasis& basis) {
  const double c = basis.CosX, s = basis.SinX;
  const double ny = y * c - z * s;
  const double nz = y * s + z * c;
  y = ny;
  z = nz;
  CopyToTransformed();
}

void TVector3::RotateY(const TBasis& basis) {
  const double c = basis.CosY, s = basis.SinY;
  const double nz = z * c - x * s;
  const double nx = z * s + x * c;
  z = nz;
  x = nx;
  CopyToTransformed();
}

// Origin starts cleared by its member initialisers.
TBasis::TBasis() { Reset(); }

void TBasis::Reset() {
  E1.Clear();
  E2.Clear();
  E3.Clear();
  CosX = CosY = CosZ = 1;
  SinX = SinY = SinZ = 0;
  AngleX = AngleY = AngleZ = 0;
  E1.SetX(1);
  E1.SetY(0);
  E1.SetZ(0);
  E2.SetX(0);
  E2.SetY(1);
  E2.SetZ(0);
  E3.SetX(0);
  E3.SetY(0);
  E3.SetZ(1);
}

void TBasis::SetAngleX(double a) {
  if (a == AngleX) return;
  // The axes turn by the change only: the stored angle exists to form the next one.
  const double d = a - AngleX;
  AngleX += d;
  const double radians = d * Pi * (1.0 / 180);
  SinX = std::sin(radians);
  CosX = std::cos(radians);
  E1.RotateX(*this);
  E2.RotateX(*this);
  E3.RotateX(*this);
}

void TBasis::SetAngleY(double a) {
  if (a == AngleY) return;
  const double d = a - AngleY;
  AngleY += d;
  const double radians = d * Pi * (1.0 / 180);
  SinY = std::sin(radians);
  CosY = std::cos(radians);
  E1.RotateY(*this);
  E2.RotateY(*this);
  E3.RotateY(*this);
}

double Sqr(double v) { return v * v; }

int Sign(double x) { return x >= 0 ? 1 : -1; }

int RoundToInt(double x) {
  // Converting a value outside the int range is undefined, so the ends are caught
  // first; inside them truncation and the +-1 step below stay in range.
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  const int t = static_cast<int>(x);  // truncates toward zero
  // x - t is exact: the fraction of a floating-point number is representable.
  const double fraction = x - t;
  if (x >= 0) return fraction > 0.5 ? t + 1 : t;
  return -fraction > 0.5 ? t - 1 : t;
}

}  // namespace karven
