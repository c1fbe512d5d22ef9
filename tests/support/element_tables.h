// Small element tables written as cryst.dat files, for tests of the molecule model.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "molecule/organiser.h"

namespace karven::test {

// One entry of a test table. Rows are written as short brace lists; the fields left
// out take these values.
struct TElementRow {
  TElementRow(std::string symbol, double priority = 0, double drawRadius = 0.3,
              double bondRadius = 0.7, double extra = 0, TColour colour = 0x808080,
              std::string text = "")
      : Entry{std::move(symbol), priority, drawRadius, bondRadius, extra, colour, std::move(text)} {
  }

  TAtomIni Entry;
};

// The bytes of a cryst.dat with this header, version, count and entries. A count
// of -1 stands for the number of rows.
std::string ElementTableBytes(const std::vector<TElementRow>& rows,
                              const std::string& header = "CrystIni", int version = 1,
                              int count = -1);

// Writes the table as folder + "cryst.dat".
void WriteElementTable(const std::string& folder, const std::vector<TElementRow>& rows);

// H, C, N, O, F, Si, P, S, Cl, Ca, Br, I with their covalent radii, CPK-like colours and
// the atomic number as priority: enough for the structures of the tests.
std::vector<TElementRow> CommonElements();

}  // namespace karven::test
