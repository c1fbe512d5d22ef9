// TVector3, TBasis and the two rounding helpers of the cell reduction.
#pragma once

namespace karven {

// Angles become radians as angle * Pi * (1 / 180).
inline constexpr double Pi = 3.141592653589793;

struct TBasis;

// A 3-vector with a cached length. `Transformed` holds the result of the last
// Transform; every other change copies the current triple into it.
struct TVector3 {
  double Transformed[3] = {0, 0, 0};
  double x = 0, y = 0, z = 0;  // current coordinates (Å for atoms)
  double Length = 0;           // |(x, y, z)|, refreshed only where documented

  void Clear();  // both triples zero; Length kept
  void SetX(double v);
  void SetY(double v);
  void SetZ(double v);
  void Assign(const TVector3& other);
  void Add(const TVector3& other);
  void Subtract(const TVector3& other);
  void Scale(double k);
  void Divide(double k);
  void UpdateLength();
  // Divides by the cached Length, snaps coordinates below 1e-10 to 0; Length = 1.
  void Normalize();
  // Cosine of the angle to `other` from the two cached lengths, unclamped.
  double CosAngle(const TVector3& other) const;
  double DistanceTo(const TVector3& other) const;
  // Transformed = x*E1 + y*E2 + z*E3; with `commit` the current triple too.
  void Transform(const TBasis& basis, bool commit);
  void RotateX(const TBasis& basis);
  void RotateY(const TBasis& basis);

 private:
  void CopyToTransformed();
};

// The orientation of a drawing: E1, E2, E3 are the view images of the model axes.
struct TBasis {
  TVector3 Origin;
  TVector3 E1, E2, E3;
  double CosX = 1, SinX = 0;
  double CosY = 1, SinY = 0;
  double CosZ = 1, SinZ = 0;
  double AngleX = 0, AngleY = 0, AngleZ = 0;  // degrees reached by the mouse

  TBasis();
  void Reset();              // as constructed, Origin untouched
  void SetAngleX(double a);  // degrees; rotates the axes by the change
  void SetAngleY(double a);
};

double Sqr(double v);
// +1 for x >= 0 (zero included), -1 otherwise.
int Sign(double x);
// Nearest integer, exact halves toward zero. NaN gives 0 and values beyond the
// int range give its end, so no conversion ever leaves the range. Doubles, not
// extended reals: every caller holds doubles, and the x87 conversion of an extended
// real took nearly half the time of a cell reduction.
int RoundToInt(double x);

}  // namespace karven
