// Text helpers shared by every part: numbers by longest prefix, ASCII case, fixed formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karven {

// The longest prefix of `text` (after leading blanks) that forms a decimal number
// (sign, digits, full stop, exponent) converted to a double; 0 without such a prefix.
// Independent of the locale; hex, "inf" and "nan" are no numbers here.
double StrToFloatPrefix(std::string_view text);

// The same for integers: sign and decimal digits. Values beyond 64 bits are clamped.
std::int64_t StrToIntPrefix(std::string_view text);

// The length of the decimal number (sign, digits, full stop, an exponent with digits)
// at the very start of `text`, no blanks skipped; 0 when it starts with none.
std::size_t DecimalNumberLength(std::string_view text);

// A number typed by a user, in a field or as an argument: blanks around it, an
// optional sign, digits with at most one decimal mark, an optional exponent and an
// optional standard uncertainty in brackets ("10.123(3)", as a CIF gives it). The
// decimal mark is the full stop or the comma ("9,7397" is 9.7397), as either is what
// a user types by habit; a second mark ("1,234.5") is no number. Nothing else may
// follow, so that a typing slip is not read as 0 or as its prefix: nullopt then, and
// for a value beyond the doubles.
std::optional<double> TypedNumber(std::string_view text);
// The same for whole numbers: an optional sign and digits alone, blanks around them.
std::optional<std::int64_t> TypedWholeNumber(std::string_view text);

// The tokens of one line of a structure file, handed out one at a time. SHELX and CIF
// separate tokens by spaces only (a tab is part of a token), and readers need only the
// first few tokens of a line, so a line is never split as a whole: a 10 MB line costs
// one scan up to the tokens that are asked for.
class TSpaceTokens {
 public:
  explicit TSpaceTokens(std::string_view line) : FRest(line) {}

  // The next token into `token`; false when the line has no more.
  bool Next(std::string_view& token);

 private:
  std::string_view FRest;
};

// The numeric prefix of such a token. The prefix rules skip leading blanks, but a token
// can only start with a tab (spaces separate tokens, line ends split lines), and that
// tab belongs to the token: "\t10.5" has no numeric prefix.
double TokenToFloat(std::string_view token);
std::int64_t TokenToInt(std::string_view token);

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
