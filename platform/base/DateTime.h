#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of
// day. Decoding rounds to the nearest millisecond (carrying into the next day)
// and never truncates; compare instants as whole milliseconds (toMillis).
// The regional formats are Brazil's, fixed: dd/mm/yyyy and hh:nn:ss.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace plat {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Proleptic Gregorian calendar. The encoders throw plat::Exception for
// impossible dates and times; the try forms answer false instead.
bool tryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime encodeDate(int year, int month, int day);
bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
TDateTime encodeTime(int hour, int minute, int second, int msec);
TDateTime encodeDateTime(const DateTimeParts& parts);
bool isValidDate(int year, int month, int day);

DateTimeParts decode(TDateTime value);
int64_t toMillis(TDateTime value);  // rounded, from 1899-12-30 00:00
TDateTime fromMillis(int64_t millis);

// Day of the week, 1 Sunday to 7 Saturday.
int dayOfWeek(TDateTime value);

// The date part (midnight) and the time part.
TDateTime dateOf(TDateTime value);
TDateTime timeOf(TDateTime value);

// Local wall-clock time of the process's zone.
TDateTime now();
TDateTime today();
TDateTime fromTimeT(std::time_t t);
std::time_t toTimeT(TDateTime value);

// Pattern formatting as the desktop runtime did it: d dd ddd dddd, m mm mmm
// mmmm (m after h or hh means minutes), yy yyyy, h hh, n nn, s ss, z zzz,
// c (date, and time when not midnight), ddddd (short date), t (short time
// hh:nn), tt (long time), / and :, and literal text in '…' or "…". Day and
// month names are Portuguese.
std::string formatDateTime(std::string_view pattern, TDateTime value);

std::string dateToStr(TDateTime value);      // dd/mm/yyyy
std::string timeToStr(TDateTime value);      // hh:nn:ss
std::string dateTimeToStr(TDateTime value);  // dd/mm/yyyy hh:nn:ss, the time left out at midnight

// Readers of the regional forms: dates d/m/y (two-digit years 00-49 → 20xx,
// 50-99 → 19xx), times h:n[:s[.z]], and a date optionally followed by a time.
// Blanks around the text are ignored; anything else makes them fail.
bool tryStrToDate(std::string_view text, TDateTime& out);
bool tryStrToTime(std::string_view text, TDateTime& out);
bool tryStrToDateTime(std::string_view text, TDateTime& out);
TDateTime strToDate(std::string_view text);      // throws plat::Exception
TDateTime strToTime(std::string_view text);      // throws plat::Exception
TDateTime strToDateTime(std::string_view text);  // throws plat::Exception

}  // namespace plat
