// Text helpers shared by every part: numbers by longest prefix, ASCII case, fixed formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace karven {

// The longest prefix of `text` (after leading blanks) that forms a decimal number
// (sign, digits, full stop, exponent) converted to a double; 0 without such a prefix.
// Independent of the locale; hex, "inf" and "nan" are no numbers here.
double StrToFloatPrefix(std::string_view text);

// The same for integers: sign and decimal digits. Values beyond 64 bits are clamped.
std::int64_t StrToIntPrefix(std::string_view text);

// ASCII letters only; every other byte (UTF-8 file names) stays as it is.
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equal but for the case of ASCII letters; compares in place, copying nothing.
bool SameTextAscii(std::string_view a, std::string_view b);

// `value` with exactly `decimals` decimals and the full stop, whatever the locale.
std::string FormatFixed(double value, int decimals);

}  // namespace karven
