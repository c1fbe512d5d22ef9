// The CIF structure readers: the line reader, and the full parser where it makes nothing
// of the file; then the connectivity net the index would store.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectivity/net.h"
#include "fuzz_support.h"
#include "molecule/cif_structure.h"
#include "molecule/organiser.h"
#include "platform/errors.h"
#include "platform/folders.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  static TOrganiser organiser(nullptr, ProgramFolder());
  static TMolecule* molecule = organiser.NewMolecule();
  const std::string path = fuzz::WriteInput("input.cif", data, size);
  try {
    ReadCifWith(*molecule, path, true);
    TNet net;
    net.Build(*molecule);
  } catch (const EPlatformError&) {
  }
  return 0;
}
