// Small structure files for tests: a CIF or an INS text with a chosen cell edge, and
// modification times set to the second.
#pragma once

#include <ctime>
#include <string>

namespace karven::test {

// A CIF text with a = `a`, b = 11, c = 12, beta = 100 and the symbol P 21/c.
std::string CifText(double a);
// The same cell as a SHELX instruction text with LATT 1.
std::string InsText(double a);

// The moment from which SetFileTime counts.
inline constexpr std::time_t FixedTime = 1700000000;
// Sets the file's modification time `seconds` after FixedTime, so that stamps (two-
// second steps) differ exactly when a test wants them to. False when it cannot.
bool SetFileTime(const std::string& path, long seconds);

}  // namespace karven::test
