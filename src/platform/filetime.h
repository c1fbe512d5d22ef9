// File-age stamps (DOS date and time in 32 bits, local time) and the date-time text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace karven {

// The stamp of a missing file.
inline constexpr std::int32_t MissingFileAge = -1;

// The last-write stamp of `path` (symlinks followed), or MissingFileAge.
std::int32_t FileAge(const std::string& path);

// `time` in local time packed as date << 16 | time, with two-second resolution.
// Times before 1980 or after 2107, which the packing cannot hold, are clamped to
// the first or last stamp it can.
std::int32_t PackFileAge(std::time_t time);

struct TDateTimeFields {
  int Year, Month, Day, Hour, Minute, Second;
};

// The fields of a stamp; false when they name no valid date or time.
bool UnpackFileAge(std::int32_t stamp, TDateTimeFields& fields);

// "dd.mm.yyyy hh:nn:ss" for a valid stamp; its raw decimal number otherwise.
std::string FileAgeText(std::int32_t stamp);

// Date-times as days since 30.12.1899 00:00 (the fraction is the time of day).
double Now();
double EncodeDateTime(const TDateTimeFields& fields);
// "dd.mm.yyyy hh:nn:ss"; a value out of any calendar's range as its number.
std::string FormatDateTime(double dateTime);
std::string FormatDateTime(const TDateTimeFields& fields);

}  // namespace karven
