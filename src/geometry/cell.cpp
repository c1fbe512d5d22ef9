// The one-line texts of a cell and of its Niggli cell.
#include "geometry/cell.h"

#include "platform/text.h"

namespace karven {

namespace {

// Four decimals: 0.0001 Å and 0.0001 degrees, finer than any refined cell.
constexpr int CellDecimals = 4;

std::string SixValuesText(const char* head, double a, double b, double c, double alpha, double beta,
                          double gamma) {
  std::string text = head;
  text += "a=" + FormatFixed(a, CellDecimals);
  text += ", b=" + FormatFixed(b, CellDecimals);
  text += ", c=" + FormatFixed(c, CellDecimals);
  text += "; alpha=" + FormatFixed(alpha, CellDecimals);
  text += ", beta=" + FormatFixed(beta, CellDecimals);
  text += ", gamma=" + FormatFixed(gamma, CellDecimals);
  text += ";";
  return text;
}

}  // namespace

std::int16_t LatticeCodeOfLetter(char letter) {
  for (int k = 0; LatticeLetters[k] != '\0'; ++k)
    if (LatticeLetters[k] == UpperAscii(letter)) return static_cast<std::int16_t>(k + 1);
  return 0;
}

std::string CellText(const TCell& cell) {
  return SixValuesText("Cell: ", cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
}

std::string NiggliText(const TCell& cell) {
  return SixValuesText("Niggli Cell: ", cell.na, cell.nb, cell.nc, cell.nalpha, cell.nbeta,
                       cell.ngamma);
}

}  // namespace karven
