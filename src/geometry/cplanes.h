// The least-squares mean plane of a set of points and the orthonormal frame it gives.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/matrix.h"
#include "geometry/vtypes.h"

namespace karven {

// Three points always fit a plane exactly; the fit means something from four on.
inline constexpr std::size_t MinPlanePoints = 4;

// Fits z = A x + B y + C to the points' current triples by least squares in z (a
// regression of z on x and y, not the plane of least perpendicular distances).
// coefficients (3 values) receives (A, B, C); n is the unit normal (A, B, -1)/|...|,
// u a unit vector in the plane and w = n x u, so that u x w = n. A singular system
// (every x = 0, say) gives the plane z = 0. With three points or fewer nothing
// changes.
void MeanPlane(const std::vector<const TVector3*>& points, MPoint& coefficients, TVector3& u,
               TVector3& n, TVector3& w);

// The regression of z cannot take a plane that holds the z direction: for points in
// such a plane (a flat molecule on a mirror plane x = 0, say) its equations are
// singular, and MeanPlane's frame looks at the points edge on. When the points are flat
// (their least spread across the plane of least perpendicular distances is under a
// tenth of the next) and `n` is more than 60 degrees off that plane's normal, this makes
// (u, w, n), u x w = n, the frame of that plane, u along the points' widest spread, and
// returns true; otherwise it changes nothing and returns false.
bool FaceFlatPoints(const std::vector<const TVector3*>& points, TVector3& u, TVector3& n,
                    TVector3& w);

}  // namespace karven
