// One-line notes on stderr.
#include "notes.h"

#include <cstdio>

namespace karven::pkunzip {

void Note(const std::string& text) { std::fprintf(stderr, "pkunzip: %s\n", text.c_str()); }

std::string Printable(std::string_view name) {
  std::string printable;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      printable += "\\n";
    } else if (c == '\r') {
      printable += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      printable += escape;
    } else {
      printable += c;
    }
  }
  return printable;
}

}  // namespace karven::pkunzip
