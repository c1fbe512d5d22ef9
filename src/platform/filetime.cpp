// File-age stamps and date-time values, in local time.
#include "platform/filetime.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace karven {

namespace {

// The DOS packing holds the years 1980 to 1980 + 127.
constexpr int FirstStampYear = 1980;
constexpr int LastStampYear = 2107;
constexpr double SecondsPerDay = 86400.0;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

std::int32_t Pack(const TDateTimeFields& f) {
  std::uint32_t date =
      static_cast<std::uint32_t>((f.Year - FirstStampYear) << 9 | f.Month << 5 | f.Day);
  std::uint32_t time = static_cast<std::uint32_t>(f.Hour << 11 | f.Minute << 5 | f.Second / 2);
  return static_cast<std::int32_t>(date << 16 | time);
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant's
// "chrono-compatible low-level date algorithms".
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, TDateTimeFields& f) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  f.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  f.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  f.Year = static_cast<int>(yoe + era * 400 + (f.Month <= 2));
}

// 30.12.1899, day zero of date-time values, counted from 1970-01-01.
const std::int64_t DateTimeEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

std::int32_t PackFileAge(std::time_t time) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr)
    return Pack(time < 0 ? TDateTimeFields{FirstStampYear, 1, 1, 0, 0, 0}
                         : TDateTimeFields{LastStampYear, 12, 31, 23, 59, 58});
  int year = local.tm_year + 1900;
  if (year < FirstStampYear) return Pack({FirstStampYear, 1, 1, 0, 0, 0});
  if (year > LastStampYear) return Pack({LastStampYear, 12, 31, 23, 59, 58});
  // A leap second (tm_sec 60) still fits: 60 / 2 = 30 would not, so take 59.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return Pack({year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second});
}

std::int32_t FileAge(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return MissingFileAge;
  return PackFileAge(info.st_mtime);
}

bool UnpackFileAge(std::int32_t stamp, TDateTimeFields& f) {
  std::uint32_t bits = static_cast<std::uint32_t>(stamp);
  std::uint32_t date = bits >> 16, time = bits & 0xFFFF;
  f.Year = static_cast<int>(date >> 9) + FirstStampYear;
  f.Month = static_cast<int>(date >> 5 & 15);
  f.Day = static_cast<int>(date & 31);
  f.Hour = static_cast<int>(time >> 11);
  f.Minute = static_cast<int>(time >> 5 & 63);
  f.Second = static_cast<int>(time & 31) * 2;
  return f.Month >= 1 && f.Month <= 12 && f.Day >= 1 && f.Day <= DaysInMonth(f.Year, f.Month) &&
         f.Hour < 24 && f.Minute < 60 && f.Second < 60;
}

std::string FileAgeText(std::int32_t stamp) {
  TDateTimeFields fields{};
  if (!UnpackFileAge(stamp, fields)) return std::to_string(stamp);
  return FormatDateTime(fields);
}

std::string FormatDateTime(const TDateTimeFields& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", f.Day, f.Month, f.Year, f.Hour,
                f.Minute, f.Second);
  return text;
}

double EncodeDateTime(const TDateTimeFields& f) {
  double days = static_cast<double>(DaysFromCivil(f.Year, f.Month, f.Day) - DateTimeEpoch);
  return days + (f.Hour * 3600.0 + f.Minute * 60.0 + f.Second) / SecondsPerDay;
}

double Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec});
}

std::string FormatDateTime(double dateTime) {
  // Ten thousand years either side is more than any stored date can mean.
  constexpr double MaxDays = 3.65e6;
  if (!(std::fabs(dateTime) < MaxDays)) return FormatFixed(dateTime, 6);
  auto seconds = static_cast<std::int64_t>(std::llround(dateTime * SecondsPerDay));
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t secondOfDay = seconds - days * 86400;
  TDateTimeFields f{};
  CivilFromDays(days + DateTimeEpoch, f);
  f.Hour = static_cast<int>(secondOfDay / 3600);
  f.Minute = static_cast<int>(secondOfDay / 60 % 60);
  f.Second = static_cast<int>(secondOfDay % 60);
  return FormatDateTime(f);
}

}  // namespace karven
