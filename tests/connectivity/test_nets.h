// Nets of small molecules written out by hand, for the net and matcher tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connectivity/net.h"
#include "molecule/atoms.h"
#include "molecule/organiser.h"

namespace karven::test {

using TBondList = std::vector<std::pair<int, int>>;

// A molecule of one atom per element code in `codes`, bonded as `bonds` says (atom
// numbers from 0, in the order given). Coordinates play no part in a net.
class TTestMolecule {
 public:
  TTestMolecule(const std::vector<int>& codes, const TBondList& bonds) : Molecule(nullptr) {
    Types.reserve(codes.size());
    for (int code : codes) {
      TAtomIni type;
      type.Index = code;
      Types.push_back(type);
    }
    for (std::size_t i = 0; i < codes.size(); ++i)
      Molecule.AddAtom("A" + std::to_string(i), &Types[i], TVector3{});
    for (const auto& [a, b] : bonds)
      Molecule.AddBond(Molecule.Atoms[static_cast<std::size_t>(a)].get(),
                       Molecule.Atoms[static_cast<std::size_t>(b)].get());
  }

  std::vector<TAtomIni> Types;
  TMolecule Molecule;
};

// Element codes by letter: H 0, C 1, N 2, O 3, S 7 (the common test table's order).
inline int CodeOf(char letter) {
  switch (letter) {
    case 'H':
      return 0;
    case 'C':
      return 1;
    case 'N':
      return 2;
    case 'O':
      return 3;
    case 'S':
      return 7;
    default:
      return 100 + letter;
  }
}

// The net of a molecule given as one letter per atom ("CCO") and its bonds.
inline TNet NetOf(const std::string& atoms, const TBondList& bonds) {
  std::vector<int> codes;
  for (char letter : atoms) codes.push_back(CodeOf(letter));
  TTestMolecule molecule(codes, bonds);
  TNet net;
  net.Build(molecule.Molecule);
  return net;
}

// A ring of `size` atoms of one letter, atoms 0 ... size-1, each bonded to the next.
inline TBondList RingBonds(int size, int first = 0) {
  TBondList bonds;
  for (int i = 0; i < size; ++i) bonds.emplace_back(first + i, first + (i + 1) % size);
  return bonds;
}

}  // namespace karven::test
