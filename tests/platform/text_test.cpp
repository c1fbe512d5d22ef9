// Numbers by longest prefix and ASCII case folding.
#include "platform/text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace karven {
namespace {

// Checks the conversions between text and numbers and the ASCII case functions. The prefix readers
// take what they can from the front and give 0 when nothing fits, while the typed readers give no
// value unless the whole text is a number. A second test of StrToFloatPrefix compares its rounding
// with the C library, bit for bit.
TEST(StrToFloatPrefix, TakesTheLongestDecimalPrefix) {
  const double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that cannot continue the number: "10,5" gives 10, and
  // "1e+" gives 1 because an exponent without digits is not taken. Hexadecimal, "inf" and "nan"
  // are not decimal forms, yet a decimal that is too large still becomes infinity.
  const Case cases[] = {
      {"10.5", 10.5},   {"10,5", 10},     {"  12.5abc", 12.5}, {"abc", 0},
      {"", 0},          {"-3e2x", -300},  {"1e", 1},           {"1e+", 1},
      {"2.5E-1", 0.25}, {".5", 0.5},      {"5.", 5},           {"+7", 7},
      {"-", 0},         {".", 0},         {"- 5", 0},          {"0x10", 0},
      {"inf", 0},       {"nan", 0},       {"1e400", Inf},      {"-1e400", -Inf},
      {"1e-400", 0},    {"90.00(3)", 90}, {"\t8.375", 8.375},  {"1.234(5)", 1.234},
      {"?", 0},         {"-.25", -0.25},  {"+.5e1", 5},        {"1.5e-2(3)", 0.015},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToFloatPrefix(c.text), c.value) << c.text;
}

// What a user types is a number only when all of it is one; the comma is a decimal
// mark as the full stop is.
TEST(TypedNumber, TakesWholeNumbersWithEitherDecimalMarkAndNothingElse) {
  // An empty pair of braces below is an optional without a value, meaning that the text is
  // refused.
  struct Case {
    const char* text;
    std::optional<double> value;
    std::optional<std::int64_t> whole;
  };
  // The whole-number reader goes by the form and not the value: "-3e2" and "5." are whole in value
  // but refused there. Digits in closing brackets are accepted and left out of the value, so
  // "90.00(3)" is 90, while "90()" is refused. An overflow such as "1e400" is refused too, unlike
  // in StrToFloatPrefix.
  const Case cases[] = {
      {"9.7397", 9.7397, {}}, {"9,7397", 9.7397, {}}, {" 10 ", 10, 10},
      {"\t-3e2", -300, {}},   {"+7", 7, 7},           {"-5", -5, -5},
      {".5", 0.5, {}},        {",5", 0.5, {}},        {"5.", 5, {}},
      {"2,5E-1", 0.25, {}},   {"90.00(3)", 90, {}},   {"10,123(12)", 10.123, {}},
      {"1,234.5", {}, {}},    {"1.2.3", {}, {}},      {"10,5,1", {}, {}},
      {"abc", {}, {}},        {"12abc", {}, {}},      {"", {}, {}},
      {" ", {}, {}},          {"-", {}, {}},          {".", {}, {}},
      {",", {}, {}},          {"1e", {}, {}},         {"1e+", {}, {}},
      {"90(", {}, {}},        {"90()", {}, {}},       {"90(3)x", {}, {}},
      {"1 2", {}, {}},        {"0x10", {}, {}},       {"inf", {}, {}},
      {"nan", {}, {}},        {"1%", {}, {}},         {"1e400", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypedNumber(c.text), c.value) << c.text;
    EXPECT_EQ(TypedWholeNumber(c.text), c.whole) << c.text;
  }
}

// The conversion must round every number exactly as the C library does in the C locale,
// at the ends of the range and with more digits than a double holds, bit for bit.
TEST(StrToFloatPrefix, RoundsAsTheCLibraryDoes) {
  // A locale object of its own keeps the expected values free of the decimal mark that the process
  // locale uses.
  const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  ASSERT_NE(cLocale, nullptr);
  // The hard cases sit at rounding borders: 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and the two numbers near 2.47e-324 lie on either side of half the smallest subnormal,
  // so one rounds up to it and the other to zero.
  const char* const numbers[] = {"0.1",
                                 "-0",
                                 "-0.0e5",
                                 "+0.000",
                                 "1.234",
                                 "0.30000000000000004",
                                 "123456789012345678901234567890",
                                 "0.1000000000000000055511151231257827021181583404541015625",
                                 "9007199254740993",
                                 "1.7976931348623157e308",
                                 "1.7976931348623158e308",
                                 "1.7976931348623159e308",
                                 "2e308",
                                 "2.2250738585072011e-308",
                                 "2.2250738585072014e-308",
                                 "4.9406564584124654e-324",
                                 "2.4703282292062328e-324",
                                 "2.4703282292062327e-324",
                                 "1e-320",
                                 "-1e-400",
                                 "00000000000000000000012.5",
                                 "1.00000000000000011102230246251565404236316680908203125",
                                 "6.02214076E23",
                                 "-8.375e-0",
                                 "+1E+2",
                                 "1e0000000000000000000000000000001"};
  for (const char* number : numbers) {
    const double expected = strtod_l(number, nullptr, cLocale);
    const double value = StrToFloatPrefix(number);
    // Comparing bytes tells -0 from 0, which == would take as equal.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
        << number << ": " << value << " and " << expected;
  }
  freelocale(cLocale);
}

TEST(StrToIntPrefix, TakesSignAndDigits) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  // Too many digits stop at the largest 64-bit value instead of wrapping round.
  const Case cases[] = {{"12abc", 12},
                        {"-7", -7},
                        {" +3", 3},
                        {"x", 0},
                        {"", 0},
                        {"4.9", 4},
                        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()}};
  for (const Case& c : cases) EXPECT_EQ(StrToIntPrefix(c.text), c.value) << c.text;
}

TEST(TextCase, FoldsAsciiLettersOnly) {
  // The two escaped bytes are one UTF-8 letter; both must pass through unchanged, or the text
  // would no longer be valid UTF-8.
  EXPECT_EQ(UpperCase("ab\xC3\xA4Z9/x"), "AB\xC3\xA4Z9/X");
  EXPECT_EQ(LowerCase("/Data/X.CIF"), "/data/x.cif");
  EXPECT_TRUE(SameTextAscii("/update", "/UPDATE"));
  EXPECT_FALSE(SameTextAscii("/update", "-update"));
}

TEST(FormatFixed, UsesTheFullStopAndRounds) {
  EXPECT_EQ(FormatFixed(10, 4), "10.0000");
  EXPECT_EQ(FormatFixed(96.38256, 4), "96.3826");
  EXPECT_EQ(FormatFixed(-0.5, 4), "-0.5000");
  EXPECT_EQ(FormatFixed(0.00004, 4), "0.0000");
}

}  // namespace
}  // namespace karven
