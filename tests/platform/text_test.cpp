// Numbers by longest prefix and ASCII case folding.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace karven {
namespace {

TEST(StrToFloatPrefix, TakesTheLongestDecimalPrefix) {
  const double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"10.5", 10.5},   {"10,5", 10},     {"  12.5abc", 12.5}, {"abc", 0},
      {"", 0},          {"-3e2x", -300},  {"1e", 1},           {"1e+", 1},
      {"2.5E-1", 0.25}, {".5", 0.5},      {"5.", 5},           {"+7", 7},
      {"-", 0},         {".", 0},         {"- 5", 0},          {"0x10", 0},
      {"inf", 0},       {"nan", 0},       {"1e400", Inf},      {"-1e400", -Inf},
      {"1e-400", 0},    {"90.00(3)", 90}, {"\t8.375", 8.375},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToFloatPrefix(c.text), c.value) << c.text;
}

// What a user types is a number only when all of it is one; the comma is a decimal
// mark as the full stop is.
TEST(TypedNumber, TakesWholeNumbersWithEitherDecimalMarkAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> value;
    std::optional<std::int64_t> whole;
  };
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

TEST(StrToIntPrefix, TakesSignAndDigits) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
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
