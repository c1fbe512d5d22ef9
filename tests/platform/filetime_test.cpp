// File-age stamps and the date-time text.
#include "platform/filetime.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "support/temp_env.h"

namespace karven {
namespace {

// Checks that a file's local modification time packs into a 32-bit DOS date and time, and that
// such stamps and day-count date-times print as text. LocalTime builds a time in the zone of the
// process, SetMtime puts it on a file, and FileAge or PackFileAge makes the stamp that FileAgeText
// prints.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // -1 lets mktime work out whether summer time holds on that date, so the wall-clock hour
  // survives the round trip.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

void SetMtime(const std::string& path, std::time_t time) {
  timeval times[2] = {{time, 0}, {time, 0}};
  // A failed ASSERT_EQ leaves only this helper; the calling test goes on.
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(FileAge, PacksTheLocalMtimeAsDosDateAndTime) {
  test::TTempEnvironment env;
  const std::string path = env.Root() + "x.cif";
  test::WriteFile(path, "data_x");
  SetMtime(path, LocalTime(2003, 7, 7, 12, 34, 57));
  const std::int32_t stamp = FileAge(path);
  // (2003-1980)<<9 | 7<<5 | 7 and 12<<11 | 34<<5 | 57/2
  EXPECT_EQ(static_cast<std::uint32_t>(stamp),
            (23u << 9 | 7u << 5 | 7u) << 16 | (12u << 11 | 34u << 5 | 28u));
  // DOS seconds count in twos: 57 is stored as 28 and prints as 56.
  EXPECT_EQ(FileAgeText(stamp), "07.07.2003 12:34:56");
  EXPECT_EQ(FileAge(env.Root() + "missing.cif"), MissingFileAge);
}

TEST(FileAge, ClampsTimesOutsideTheDosRange) {
  EXPECT_EQ(FileAgeText(PackFileAge(LocalTime(1975, 5, 1, 10, 0, 0))), "01.01.1980 00:00:00");
  EXPECT_EQ(FileAgeText(PackFileAge(LocalTime(2150, 5, 1, 10, 0, 0))), "31.12.2107 23:59:58");
  EXPECT_EQ(FileAgeText(PackFileAge(LocalTime(2107, 12, 31, 23, 59, 59))), "31.12.2107 23:59:58");
  EXPECT_EQ(FileAgeText(PackFileAge(LocalTime(1980, 1, 1, 0, 0, 0))), "01.01.1980 00:00:00");
}

TEST(FileAge, StampsThatNameNoDateShowTheirNumber) {
  const std::int32_t month13 = static_cast<std::int32_t>((23u << 9 | 13u << 5 | 1u) << 16);
  const std::int32_t feb30 = static_cast<std::int32_t>((23u << 9 | 2u << 5 | 30u) << 16);
  // -1 has all bits set, so its month is 15; 0 has month 0 and day 0.
  for (std::int32_t stamp : {-1, 0, month13, feb30})
    EXPECT_EQ(FileAgeText(stamp), std::to_string(stamp));
}

TEST(FormatDateTime, CountsDaysFromTheEndOf1899) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole days give the date and the fraction the time: .75 is 18:00, and 3661 seconds are
  // 01:01:01.
  const Case cases[] = {
      {0.0, "30.12.1899 00:00:00"},
      {36526.0, "01.01.2000 00:00:00"},
      {37809.75, "07.07.2003 18:00:00"},
      {2.0 + 1.0 / 86400.0 * 3661.0, "01.01.1900 01:01:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.value), c.text) << c.value;
  EXPECT_EQ(FormatDateTime(EncodeDateTime({2026, 12, 22, 8, 5, 9})), "22.12.2026 08:05:09");
}

}  // namespace
}  // namespace karven
