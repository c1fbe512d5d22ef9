// The mean plane: the normal equations of z = A x + B y + C, their solution, and the
// orthonormal frame of the plane.
#include "geometry/cplanes.h"

#include <cmath>
#include <utility>

namespace karven {

namespace {

void SetTriple(TVector3& v, double x, double y, double z) {
  v.SetX(x);
  v.SetY(y);
  v.SetZ(z);  // the setters keep Length current, which Normalize divides by
}

// The eigenvalues (ascending) and unit eigenvectors (columns of `vectors`) of the
// symmetric 3x3 matrix `a` (destroyed), by Jacobi rotations.
void SymmetricEigen(double a[3][3], double values[3], double vectors[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) vectors[r][c] = r == c ? 1 : 0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (off == 0 || off < 1e-30 * diagonal) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0) continue;
        // The rotation in the (p, q) plane that makes a[p][q] zero.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = vectors[k][p], vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
  }
  int order[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (a[order[j]][order[j]] < a[order[i]][order[i]]) std::swap(order[i], order[j]);
  double sorted[3][3];
  for (int i = 0; i < 3; ++i) {
    values[i] = a[order[i]][order[i]];
    for (int k = 0; k < 3; ++k) sorted[k][i] = vectors[k][order[i]];
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) vectors[r][c] = sorted[r][c];
}

}  // namespace

bool FaceFlatPoints(const std::vector<const TVector3*>& points, TVector3& u, TVector3& n,
                    TVector3& w) {
  if (points.size() < MinPlanePoints) return false;
  double mean[3] = {0, 0, 0};
  for (const TVector3* p : points) {
    mean[0] += p->x;
    mean[1] += p->y;
    mean[2] += p->z;
  }
  for (double& m : mean) m /= static_cast<double>(points.size());
  double spread[3][3] = {};
  for (const TVector3* p : points) {
    const double d[3] = {p->x - mean[0], p->y - mean[1], p->z - mean[2]};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) spread[r][c] += d[r] * d[c];
  }
  double values[3], vectors[3][3];
  SymmetricEigen(spread, values, vectors);
  if (!(values[1] > 0) || !(values[0] <= 0.1 * values[1])) return false;  // not flat
  const double normal[3] = {vectors[0][0], vectors[1][0], vectors[2][0]};
  if (!(std::fabs(normal[0] * n.x + normal[1] * n.y + normal[2] * n.z) < 0.5)) return false;
  SetTriple(n, normal[0], normal[1], normal[2]);
  n.Normalize();
  SetTriple(u, vectors[0][2], vectors[1][2], vectors[2][2]);
  u.Normalize();
  SetTriple(w, n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
  w.Normalize();
  return true;
}

void MeanPlane(const std::vector<const TVector3*>& points, MPoint& coefficients, TVector3& u,
               TVector3& n, TVector3& w) {
  if (points.size() < MinPlanePoints) return;

  // Step 1: the sums of the normal equations, in extended precision.
  TExtended sxx = 0, sxy = 0, sx = 0, sxz = 0, syy = 0, sy = 0, syz = 0, sz = 0;
  for (const TVector3* p : points) {
    const TExtended x = p->x, y = p->y, z = p->z;
    sxx += x * x;
    sxy += x * y;
    sx += x;
    sxz += x * z;
    syy += y * y;
    sy += y;
    syz += y * z;
    sz += z;
  }

  // Step 2: the normal equations.
  Matric normal(3, 3);
  MPoint rhs(3);
  const TExtended rows[3][3] = {
      {sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, static_cast<TExtended>(points.size())}};
  for (int r = 0; r < 3; ++r) {
    TExtended* row = normal.Row(r);
    // A row lost to a failed allocation (recorded) makes the solve leave z = 0.
    if (!row) continue;
    for (int c = 0; c < 3; ++c) row[c] = rows[r][c];
  }
  rhs.Item(0) = sxz;
  rhs.Item(1) = syz;
  rhs.Item(2) = sz;

  // Step 3: a singular system leaves the solution at (0, 0, 0), the plane z = 0.
  MPoint solution(3);
  normal.Solve(rhs, solution);
  const double a = static_cast<double>(solution.Item(0));
  const double b = static_cast<double>(solution.Item(1));
  const double c = static_cast<double>(solution.Item(2));

  // Step 4: the normal.
  SetTriple(n, a, b, -1);
  n.Normalize();

  // Step 5: u = P1 - P2 for the plane points P1 = (100, 100, z(100, 100)) and
  // P2 = (150, -100, z(150, -100)); C cancels.
  SetTriple(u, -50, 200, -50 * a + 200 * b);
  u.Normalize();

  // Step 6: w = n x u.
  SetTriple(w, n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
  w.Normalize();

  // Step 7: the fitted coefficients (A, B, C) go to the caller.
  coefficients.Item(0) = a;
  coefficients.Item(1) = b;
  coefficients.Item(2) = c;
}

}  // namespace karven
