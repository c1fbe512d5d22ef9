// One-line notes on stderr: what was left out or went wrong, and why.
#pragma once

#include <string>
#include <string_view>

namespace karven::pkunzip {

// Writes "pkunzip: TEXT" and a line end to stderr.
void Note(const std::string& text);

// `name` fit for a one-line note: control bytes appear as escapes (\n, \r, \x00), so that a
// hostile name cannot break the line.
std::string Printable(std::string_view name);

}  // namespace karven::pkunzip
