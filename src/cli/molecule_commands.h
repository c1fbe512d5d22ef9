// karven-cli atoms and render: a structure file read as the viewer reads it.
#pragma once

#include <string>
#include <vector>

namespace karven {

// atoms FILE: the title, the atoms after centring and the bonds, tab-separated.
int AtomsCommand(const std::vector<std::string>& args);
// render FILE --png OUT [--size WxH]: the viewer's picture of FILE as a PNG.
int RenderCommand(const std::vector<std::string>& args);

}  // namespace karven
