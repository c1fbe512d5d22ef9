// The SHELX INS/RES readers: the cell scanner with its Niggli reduction, and the atom
// reader with the connectivity net the index would store.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectivity/net.h"
#include "fuzz_support.h"
#include "indexing/ins.h"
#include "molecule/organiser.h"
#include "molecule/structure_readers.h"
#include "platform/errors.h"
#include "platform/folders.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  static TOrganiser organiser(nullptr, ProgramFolder());
  static TMolecule* molecule = organiser.NewMolecule();
  const std::string path = fuzz::WriteInput("input.ins", data, size);
  try {
    TIns cell;
    if (cell.ReadInsCell(path)) fuzz::ReduceCell(cell);
    ReadIns(*molecule, path);
    TNet net;
    net.Build(*molecule);
  } catch (const EPlatformError&) {
  }
  return 0;
}
