// Reading the atoms of a structure file into a molecule: SHELX INS/RES and CIF.
#pragma once

#include <string>

#include "molecule/atoms.h"

namespace karven {

inline constexpr const char* MsgSkippedMultiDataset = "Skipped - multi dataset";
inline constexpr const char* MsgStructureLoadErrors = "Some error(s) on structure loading.";

// Both clear the molecule, set its FileName, read the atoms of the file as it stands
// (no symmetry), centre the molecule and bond it by distance. A file with two or more
// data sets is skipped with one log line. Errors of loading the file escape.
// ReadIns returns 1 always; ReadCif 0 when the cell is incomplete or a data row broke.
int ReadIns(TMolecule& molecule, const std::string& path);
int ReadCif(TMolecule& molecule, const std::string& path);

// Fractional to Cartesian coordinates: a along X, b in the XY plane.
struct TFractionalToCartesian {
  // Lengths in Angstrom, angles in degrees.
  TFractionalToCartesian(double a, double b, double c, double alpha, double beta, double gamma);
  // Every length and angle term zero: every point converts to the origin. A SHELX file
  // starts from this cell until its CELL line.
  TFractionalToCartesian() = default;
  // Works out the angle terms anew (degrees); the lengths stay.
  void SetAngles(double alpha, double beta, double gamma);
  TVector3 Convert(double x, double y, double z) const;

  double A = 0, B = 0, C = 0;  // Å
  double CosBeta = 0, CosGamma = 0, SinGamma = 0, G = 0, F = 0;
};

}  // namespace karven
