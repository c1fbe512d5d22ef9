// Text helpers: locale-free number scanning and formatting, ASCII case folding.
#include "platform/text.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace karven {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

}  // namespace

std::size_t DecimalNumberLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when it has digits of its own ("1e" is the number 1).
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

double StrToFloatPrefix(std::string_view text) {
  const std::size_t start = SkipBlanks(text);
  const std::size_t length = DecimalNumberLength(text.substr(start));
  if (length == 0) return 0.0;
  // The prefix is known to be a plain decimal number. from_chars converts it, rounded
  // correctly as strtod does, without strtod's locale lookups and copy; it takes no
  // plus sign.
  std::string_view number = text.substr(start, length);
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  const char* const end = number.data() + number.size();
  const std::from_chars_result result = std::from_chars(number.data(), end, value);
  if (result.ec == std::errc() && result.ptr == end) return value;
  // A value out of the range of a double: strtod in the C locale gives infinity on
  // overflow and zero or the nearest subnormal on underflow.
  static locale_t CLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  std::string prefix(text.substr(start, length));
  return strtod_l(prefix.c_str(), nullptr, CLocale);
}

std::int64_t StrToIntPrefix(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    int digit = text[i] - '0';
    value = value > (Max - digit) / 10 ? Max : value * 10 + digit;
  }
  return negative ? -value : value;
}

namespace {

// Where the number typed in `text` begins and ends, without the blanks around it and
// without a standard uncertainty; npos for `decimalMark` when it has none. False when
// `text` is no number of that kind.
bool ScanTypedNumber(std::string_view text, bool whole, std::size_t& begin, std::size_t& end,
                     std::size_t& decimalMark) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t at = 0, last = text.size();
  while (at < last && blank(text[at])) ++at;
  while (last > at && blank(text[last - 1])) --last;
  begin = at;
  decimalMark = std::string_view::npos;
  auto digits = [&] {
    const std::size_t start = at;
    while (at < last && IsDigit(text[at])) ++at;
    return at - start;
  };
  if (at < last && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t count = digits();
  if (!whole && at < last && (text[at] == '.' || text[at] == ',')) {
    decimalMark = at++;
    count += digits();
  }
  if (count == 0) return false;
  if (!whole && at < last && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < last && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  end = at;
  // A standard uncertainty in brackets is the number it follows.
  if (!whole && at < last && text[at] == '(') {
    ++at;
    if (digits() == 0 || at >= last || text[at] != ')') return false;
    ++at;
  }
  return at == last;
}

}  // namespace

std::optional<double> TypedNumber(std::string_view text) {
  std::size_t begin = 0, end = 0, mark = 0;
  if (!ScanTypedNumber(text, false, begin, end, mark)) return std::nullopt;
  std::string number(text.substr(begin, end - begin));
  if (mark != std::string_view::npos) number[mark - begin] = '.';
  // Beyond the doubles ("1e400") is no value a field can mean.
  const double value = StrToFloatPrefix(number);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> TypedWholeNumber(std::string_view text) {
  std::size_t begin = 0, end = 0, mark = 0;
  if (!ScanTypedNumber(text, true, begin, end, mark)) return std::nullopt;
  return StrToIntPrefix(text.substr(begin, end - begin));
}

bool TSpaceTokens::Next(std::string_view& token) {
  const std::size_t start = FRest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    FRest = {};
    return false;
  }
  std::size_t end = FRest.find(' ', start);
  if (end == std::string_view::npos) end = FRest.size();
  token = FRest.substr(start, end - start);
  FRest.remove_prefix(end);
  return true;
}

double TokenToFloat(std::string_view token) {
  return !token.empty() && token.front() == '\t' ? 0.0 : StrToFloatPrefix(token);
}

std::int64_t TokenToInt(std::string_view token) {
  return !token.empty() && token.front() == '\t' ? 0 : StrToIntPrefix(token);
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAscii(c);
  return result;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string FormatFixed(double value, int decimals) {
  char buffer[400];
  // std::to_chars is locale-free; snprintf("%f") would follow LC_NUMERIC.
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return std::to_string(value);
  return std::string(buffer, result.ptr);
}

}  // namespace karven
