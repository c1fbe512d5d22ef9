// Cells and cell index records for tests, built in one line each.
#pragma once

#include <string>
#include <vector>

#include "geometry/cell.h"
#include "storage/ciffile.h"

namespace karven::test {

// A cell with these parameters and lattice code; its Niggli values zero.
TCell MakeCell(double a, double b, double c, double alpha, double beta, double gamma,
               int lattice = LatticeP);

// Appends a record named `name` with `cell` to `index`, as a member of `zip` when given.
TCifFile& AddRecord(TCifIndex& index, TZipFile* zip, const std::string& name, const TCell& cell);
// Appends an empty archive record named `name`; its members go into its Members.
TZipFile& AddArchive(TCifIndex& index, const std::string& name);

// The names of the index's file records and of its archive records, in list order.
std::vector<std::string> FileNames(const TCifIndex& index);
std::vector<std::string> ArchiveNames(const TCifIndex& index);

}  // namespace karven::test
