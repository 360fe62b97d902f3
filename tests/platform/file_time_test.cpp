// File times: to the MS-DOS form, and to local time by the machine's zone
// at that instant, daylight saving included.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "support/scoped_env.h"

namespace qelv {
namespace {

constexpr int64_t kEpoch = 11644473600LL;  // 1601 to 1970, in seconds

// Moves the time to the 1601 epoch, scales it to 100 ns units and splits it into halves: At(0) is
// 116444736000000000 units. Keep extra_100ns below 10000000, or it spills into the next second.
FILETIME At(int64_t unix_seconds, int64_t extra_100ns = 0) {
  uint64_t t = static_cast<uint64_t>((unix_seconds + kEpoch) * 10000000 + extra_100ns);
  return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

uint64_t Ticks(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }
int64_t Seconds(const FILETIME& ft) { return static_cast<int64_t>(Ticks(ft) / 10000000) - kEpoch; }

TEST(FileTime, DosForm) {
  struct Case {
    int64_t unix_seconds;
    bool ok;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {315532800, true, 1980, 1, 1, 0, 0, 0},          // the first DOS day
      {1000722631, true, 2001, 9, 17, 10, 30, 30},     // 10:30:31: seconds in steps of two
      {951782400, true, 2000, 2, 29, 0, 0, 0},         // a leap day
      {4354819199LL, true, 2107, 12, 31, 23, 59, 58},  // the last DOS second
      {315532799, false, 0, 0, 0, 0, 0, 0},            // 1979
      {4354819200LL, false, 0, 0, 0, 0, 0, 0},         // 2108
  };
  for (const Case& c : cases) {
    // The largest possible fraction of a second must be dropped, not rounded up; rounding would
    // carry 315532799 into 1980 and 4354819199 into 2108.
    FILETIME ft = At(c.unix_seconds, 9999999);
    WORD date = 0xAAAA, time = 0xAAAA;
    SetLastError(0);
    ASSERT_EQ(FileTimeToDosDateTime(&ft, &date, &time), c.ok ? TRUE : FALSE) << c.unix_seconds;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      continue;
    }
    // The date packs years since 1980 above bit 9, the month in four bits and the day in five:
    // 2001-09-17 is 21, 9 and 17, or 0x2B31.
    EXPECT_EQ(1980 + (date >> 9), c.year);
    EXPECT_EQ((date >> 5) & 0xF, c.month);
    EXPECT_EQ(date & 0x1F, c.day);
    EXPECT_EQ(time >> 11, c.hour);
    EXPECT_EQ((time >> 5) & 0x3F, c.minute);
    // The time holds half the seconds: 31 is stored as 15 and reads back as 30.
    EXPECT_EQ(2 * (time & 0x1F), c.second);
  }
  // The largest FILETIME does not fit a signed 64-bit count and must be refused, not wrapped into
  // some valid date.
  FILETIME past = {0xFFFFFFFFu, 0xFFFFFFFFu};
  WORD d, t;
  EXPECT_FALSE(FileTimeToDosDateTime(&past, &d, &t));
  EXPECT_FALSE(FileTimeToDosDateTime(nullptr, &d, &t));
}

TEST(FileTime, LocalTimeOfTheMachinesZone) {
  // The offset is local time minus UTC, the opposite sign to the POSIX zone string: "JST-9" gives
  // +32400.
  struct Case {
    const char* zone;
    int64_t unix_seconds;
    int64_t offset;
  } cases[] = {
      {"UTC0", 1000722631, 0},
      {"JST-9", 1000722631, 9 * 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1011268800, 3600},   // 2002-01-17: standard time
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1026907200, 7200},   // 2002-07-17: daylight saving
      {"EST5EDT,M3.2.0,M11.1.0", 1026907200, -4 * 3600},  // the same day west of Greenwich
  };
  for (const Case& c : cases) {
    qelv_test::ScopedEnv tz("TZ", c.zone);
    // Makes the C library take up the TZ just set.
    tzset();
    FILETIME utc = At(c.unix_seconds, 1234567), local = {};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local)) << c.zone;
    EXPECT_EQ(Seconds(local) - c.unix_seconds, c.offset) << c.zone;
    EXPECT_EQ(Ticks(local) % 10000000, 1234567u) << "fractions kept";
  }
  // By now the last ScopedEnv of the loop is gone, so this stops the C library from keeping that
  // case's zone.
  tzset();
  FILETIME past = {0xFFFFFFFFu, 0xFFFFFFFFu}, local;
  EXPECT_FALSE(FileTimeToLocalFileTime(&past, &local));
  EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &local));
}

}  // namespace
}  // namespace qelv
