// The element table cryst.dat, loaded as every window loads it, and its look-ups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "molecule/organiser.h"
#include "platform/errors.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  fuzz::WriteInput("cryst.dat", data, size);
  try {
    TOrganiser organiser(nullptr, fuzz::ScratchFolder());
    organiser.FindElement("C");
    std::string label = "CL12";
    organiser.CutToElement(label);
  } catch (const EPlatformError&) {
  }
  return 0;
}
