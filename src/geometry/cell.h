// TCell: a unit cell with its lattice centring and its Niggli reduced cell, and the
// texts under which the main window shows both.
#pragma once

#include <cstdint>
#include <string>

namespace karven {

// Lattice centring codes: the absolute value of the SHELX LATT number.
enum TLatticeCode : std::int16_t {
  LatticeP = 1,  // primitive
  LatticeI = 2,  // body-centred
  LatticeR = 3,  // rhombohedral, obverse setting on hexagonal axes
  LatticeF = 4,  // all-face-centred
  LatticeA = 5,
  LatticeB = 6,
  LatticeC = 7
};

// The letters of the codes 1 to 7, in code order.
inline constexpr const char* LatticeLetters = "PIRFABC";

// The code of a lattice letter in either case (1 for P ... 7 for C), or 0.
std::int16_t LatticeCodeOfLetter(char letter);

struct TCell {
  double a = 0, b = 0, c = 0;                // Å
  double alpha = 0, beta = 0, gamma = 0;     // degrees
  std::int16_t lattice = 0;                  // lattice code
  double na = 0, nb = 0, nc = 0;             // Niggli cell, Å; zero until reduced
  double nalpha = 0, nbeta = 0, ngamma = 0;  // Niggli cell, degrees
};

// "Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, gamma=90.0000;"
std::string CellText(const TCell& cell);
// The same for the Niggli values, starting "Niggli Cell: ".
std::string NiggliText(const TCell& cell);

}  // namespace karven
