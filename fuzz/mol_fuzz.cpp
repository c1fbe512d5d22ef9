// The MDL MOL reader, V2000 and V3000, and the query net a structure search makes of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectivity/net.h"
#include "fuzz_support.h"
#include "molecule/mol_reader.h"
#include "molecule/organiser.h"
#include "platform/errors.h"
#include "platform/folders.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  static TOrganiser organiser(nullptr, ProgramFolder());
  static TMolecule* molecule = organiser.NewMolecule();
  const std::string path = fuzz::WriteInput("input.mol", data, size);
  try {
    molecule->Clear();
    ReadMolFile(*molecule, path);
    TNet net;
    net.Build(*molecule);
  } catch (const EPlatformError&) {
  }
  return 0;
}
