/*
 * Converts file times to local time and to the packed MS-DOS date and time. Both calls split the
 * tick count into whole seconds from 1970, and the MS-DOS one goes on to days and a calendar date.
 * Bad input goes through Refuse, before any output is written.
 */
#include <time.h>

#include <cstdint>
#include <limits>

#include "platform/file_time.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace {

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Year, month and day of a day count from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Counts from 0000-03-01, so a leap day falls at the end of its year, in eras of 400 years or
  // 146097 days. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1
  // January; January and February belong to the next civil year, hence 1970.
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

}  // namespace

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
  if (utc == nullptr || local == nullptr) return Refuse();
  int64_t ticks = qelv::FileTimeTicks(*utc);
  if (ticks < 0) return Refuse();  // past the last file time
  // The offset of the machine's zone at that instant, daylight saving
  // included, so a file shows the time a Linux listing shows.
  int64_t seconds = ticks / qelv::kFileTimeTicksPerSecond - qelv::kUnixEpochFileTimeSeconds;
  if (seconds > std::numeric_limits<time_t>::max()) seconds = std::numeric_limits<time_t>::max();
  if (seconds < std::numeric_limits<time_t>::min()) seconds = std::numeric_limits<time_t>::min();
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return Refuse();
  // The offset is added to the ticks, not to the seconds, so the fraction of a second survives.
  int64_t shifted = ticks + static_cast<int64_t>(tm.tm_gmtoff) * qelv::kFileTimeTicksPerSecond;
  if (shifted < 0) return Refuse();
  *local = qelv::FileTimeFromTicks(shifted);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Applies no time zone; a caller wanting local time converts first. Seconds are stored halved, so
// 13:05:31 keeps 15 and reads back as 13:05:30.
BOOL WINAPI FileTimeToDosDateTime(const FILETIME* time, LPWORD dos_date, LPWORD dos_time) {
  if (time == nullptr || dos_date == nullptr || dos_time == nullptr) return Refuse();
  int64_t ticks = qelv::FileTimeTicks(*time);
  if (ticks < 0) return Refuse();
  int64_t seconds = ticks / qelv::kFileTimeTicksPerSecond - qelv::kUnixEpochFileTimeSeconds;
  // Rounds down before 1970 too: second -1 is day -1, and in_day stays within 0 to 86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t in_day = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  // The MS-DOS form holds the years 1980 to 2107.
  if (year < 1980 || year > 2107) return Refuse();
  *dos_date = static_cast<WORD>(((year - 1980) << 9) | (month << 5) | day);
  *dos_time = static_cast<WORD>(((in_day / 3600) << 11) | (((in_day / 60) % 60) << 5) | ((in_day % 60) / 2));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
