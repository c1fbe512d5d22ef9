// karven-cli atoms and render: a structure file read as the viewer reads it.
#pragma once

#include <string>
#include <vector>

namespace karven {

// atoms FILE: the title, the atoms after centring and the bonds, tab-separated.
int AtomsCommand(const std::vector<std::string>& args);
// render FILE --png OUT [--size WxH]: the viewer's picture of FILE as a PNG, drawn by
// RenderProgram, which takes the process over.
int RenderCommand(const std::vector<std::string>& args);

// The program beside karven-cli that draws the pictures of `render`: the only one of
// its commands that needs Qt. It is run as `karven-render FILE OUT WIDTH HEIGHT`.
inline constexpr const char* RenderProgram = "karven-render";

}  // namespace karven
