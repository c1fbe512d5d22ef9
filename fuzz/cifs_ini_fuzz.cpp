// The settings file cifs.ini, read as start-up reads it and as an edit checks it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "workspace/workspace.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  static TWorkspace workspace(fuzz::ScratchFolder());
  workspace.SettingsPath = fuzz::WriteInput("cifs.ini", data, size);
  try {
    workspace.IndexFiles.clear();
    workspace.SearchFolders.clear();
    workspace.ReadSettings(false);
    workspace.ReadSettingsForEdit();
  } catch (const EPlatformError&) {
  }
  return 0;
}
