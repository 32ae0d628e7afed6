/*
 * Converts between TDateTime (days since 1899-12-30, the time of day as the fraction), calendar
 * fields, text and time_t. Reading a value starts in toMillis, which rounds it to whole
 * milliseconds on a straight line; day and time are then split with integer arithmetic. Before day
 * 0 the fraction counts away from zero, so code that joins a date and a time must look at the
 * date's sign. The parsers advance a shared position, and the public functions accept a text only
 * when that position reaches its end.
 */
#include "platform/base/DateTime.h"

#include <cmath>
#include <ctime>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

namespace plat {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a TDateTime

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end: January and February belong to
  // the year before. 1970-01-01 becomes year 1969, day 306, and the result is 0.
  y -= m <= 2;
  // An era is 400 years, 146097 days. C++ division rounds toward zero, so the subtraction makes a
  // negative year round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, by the same March-based years: day 0 gives era 4, year 369 of it,
// day 306, which is 1970-01-01.
void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not spill
  // into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// Rounds down where C++ rounds toward zero: one millisecond before day 0 belongs to day -1, not to
// day 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

const char* const kShortMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
const char* const kLongMonths[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                   "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
const char* const kShortDays[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
const char* const kLongDays[] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                 "quinta-feira", "sexta-feira",   "sábado"};

constexpr std::string_view kShortDate = "dd/mm/yyyy";
constexpr std::string_view kLongDate = "dddd, d' de 'mmmm' de 'yyyy";
constexpr std::string_view kShortTime = "hh:nn";
constexpr std::string_view kLongTime = "hh:nn:ss";

void appendNumber(std::string& out, int value, int digits) { out += strprintf("%0*d", digits, value); }

// Walks the pattern one run of equal letters at a time. Tokens that stand for a whole pattern (t,
// c, five or more d) expand at depth 0 alone, so the nesting goes one level deep.
void formatInto(std::string& out, std::string_view pattern, TDateTime value, int depth) {
  const DateTimeParts p = decode(value);
  char lastToken = ' ';
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\'' || c == '"') {
      std::size_t end = pattern.find(c, i + 1);
      // An unclosed quote takes the rest of the pattern as literal text.
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    char token = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    std::size_t count = 1;
    // Clearing bit 0x20 makes the comparison ignore case, so "dD" is one run of two.
    if (token >= 'A' && token <= 'Z') {
      while (i + count < pattern.size() && (pattern[i + count] & ~0x20) == token) ++count;
    }
    if (token >= 'A' && token <= 'Z') {
      // An m that follows an h means minutes. Separators and quoted text leave lastToken alone, so
      // in "hh:mm dd/mm" the first mm is minutes and the second, after d, is the month.
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y':
        if (count <= 2) {
          appendNumber(out, p.year % 100, 2);
        } else {
          appendNumber(out, p.year, 4);
        }
        break;
      case 'M':
        if (count <= 2) {
          appendNumber(out, p.month, static_cast<int>(count));
        } else {
          out += count == 3 ? kShortMonths[p.month - 1] : kLongMonths[p.month - 1];
        }
        break;
      case 'D':
        if (count <= 2) {
          appendNumber(out, p.day, static_cast<int>(count));
        } else if (count <= 4) {
          const int dow = dayOfWeek(value) - 1;
          out += count == 3 ? kShortDays[dow] : kLongDays[dow];
        } else if (depth == 0) {
          formatInto(out, count == 5 ? kShortDate : kLongDate, value, depth + 1);
        }
        break;
      case 'H': appendNumber(out, p.hour, count >= 2 ? 2 : 1); break;
      case 'N': appendNumber(out, p.minute, count >= 2 ? 2 : 1); break;
      case 'S': appendNumber(out, p.second, count >= 2 ? 2 : 1); break;
      // One or two z write 7 ms as "7", three or more as "007".
      case 'Z': appendNumber(out, p.msec, count <= 2 ? 1 : 3); break;
      case 'T':
        if (depth == 0) formatInto(out, count == 1 ? kShortTime : kLongTime, value, depth + 1);
        break;
      case 'C':
        if (depth == 0) {
          formatInto(out, kShortDate, value, depth + 1);
          // At exact midnight the time is left out and the date stands alone.
          if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
            out += ' ';
            formatInto(out, kLongTime, value, depth + 1);
          }
        }
        break;
      default: out.append(pattern.substr(i, count)); break;
    }
    i += count;
  }
}

// Reads an unsigned decimal number at s[pos]; false when none is there.
bool readNumber(std::string_view s, std::size_t& pos, int& value, int maxDigits) {
  std::size_t start = pos;
  value = 0;
  // The digit limit keeps value from overflowing and leaves surplus digits unread: in "123/01" the
  // day stops at 12, and the caller then finds 3 where it needs the slash.
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < static_cast<std::size_t>(maxDigits)) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Reads day/month with an optional year. On failure pos may already have moved, so a caller cannot
// retry from it.
bool parseDate(std::string_view s, std::size_t& pos, TDateTime& out) {
  int day, month, year;
  if (!readNumber(s, pos, day, 2) || pos >= s.size() || s[pos] != '/') return false;
  ++pos;
  if (!readNumber(s, pos, month, 2)) return false;
  if (pos < s.size() && s[pos] == '/') {
    ++pos;
    std::size_t start = pos;
    if (!readNumber(s, pos, year, 4)) return false;
    // Two-digit years turn at 50: 49 is 2049, 50 is 1950. The test counts digits, so "0049" stays
    // year 49.
    if (pos - start <= 2) year += year < 50 ? 2000 : 1900;
  } else {
    // Without a year the current one is used, so "29/02" is accepted in leap years alone.
    year = decode(today()).year;
  }
  return tryEncodeDate(year, month, day, out);
}

bool parseTime(std::string_view s, std::size_t& pos, TDateTime& out) {
  int hour, minute, second = 0, msec = 0;
  if (!readNumber(s, pos, hour, 2) || pos >= s.size() || s[pos] != ':') return false;
  ++pos;
  if (!readNumber(s, pos, minute, 2)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!readNumber(s, pos, second, 2)) return false;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      // The digits count milliseconds and are not a decimal fraction: "10:00:00.5" is 5 ms past
      // the second.
      if (!readNumber(s, pos, msec, 3)) return false;
    }
  }
  return tryEncodeTime(hour, minute, second, msec, out);
}

}  // namespace

bool isValidDate(int year, int month, int day) {
  // The month must be checked before it indexes kDays below.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool tryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!isValidDate(year, month, day)) return false;
  out = static_cast<TDateTime>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kUnixEpochDays);
  return true;
}

TDateTime encodeDate(int year, int month, int day) {
  TDateTime out;
  if (!tryEncodeDate(year, month, day, out)) {
    throw Exception(strprintf("Data inválida: %02d/%02d/%04d", day, month, year));
  }
  return out;
}

bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999) {
    return false;
  }
  // The sum is at most 86399999, which fits an int. It is cast before the division, which would
  // otherwise drop the fraction: noon is 43200000 / 86400000 = 0.5.
  out = static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
  return true;
}

TDateTime encodeTime(int hour, int minute, int second, int msec) {
  TDateTime out;
  if (!tryEncodeTime(hour, minute, second, msec, out)) {
    throw Exception(strprintf("Hora inválida: %02d:%02d:%02d", hour, minute, second));
  }
  return out;
}

TDateTime encodeDateTime(const DateTimeParts& parts) {
  const TDateTime date = encodeDate(parts.year, parts.month, parts.day);
  const TDateTime time = encodeTime(parts.hour, parts.minute, parts.second, parts.msec);
  // Before 1899-12-30 the time is counted away from zero, as the runtime did.
  return date >= 0 ? date + time : date - time;
}

// Gives milliseconds from the start of day 0 on a line without the sign rule: -1.25 is day -1 at
// 06:00, so -86400000 + 21600000 = -64800000.
int64_t toMillis(TDateTime value) {
  const double days = std::trunc(value);
  auto ms = static_cast<int64_t>(std::llround(std::fabs(value - days) * kMsPerDay));
  auto day = static_cast<int64_t>(days);
  // Rounding can reach a full day, as for 1.999999999999. The carry goes forward for negative days
  // too, since the time of day runs forward there as well.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day;
  }
  return day * kMsPerDay + ms;
}

// Restores the sign rule: -64800000 is day -1 plus 21600000 ms, which gives -1.25.
TDateTime fromMillis(int64_t millis) {
  const int64_t day = floorDiv(millis, kMsPerDay);
  const int64_t ms = millis - day * kMsPerDay;
  const double frac = static_cast<double>(ms) / kMsPerDay;
  return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

DateTimeParts decode(TDateTime value) {
  // Rounding comes before the split, so a time a hair under midnight becomes 00:00:00 of the next
  // day and no field reaches 60 or 24.
  const int64_t millis = toMillis(value);
  const int64_t day = floorDiv(millis, kMsPerDay);
  int64_t ms = millis - day * kMsPerDay;
  DateTimeParts p;
  civilFromDays(day - kUnixEpochDays, p.year, p.month, p.day);
  p.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.second = static_cast<int>(ms % 60);
  ms /= 60;
  p.minute = static_cast<int>(ms % 60);
  p.hour = static_cast<int>(ms / 60);
  return p;
}

// 1 is Sunday and 7 Saturday. The second % 7 brings the negative remainders of days before day 0
// into 0 to 6: day -1 gives 6, a Friday.
int dayOfWeek(TDateTime value) {
  const int64_t day = floorDiv(toMillis(value), kMsPerDay);
  const int dow = static_cast<int>(((day % 7) + 7) % 7);  // 0 is a Saturday
  return dow == 0 ? 7 : dow;
}

TDateTime dateOf(TDateTime value) { return fromMillis(floorDiv(toMillis(value), kMsPerDay) * kMsPerDay); }

// The result is never negative, even for a negative date: -1.25 gives 0.25.
TDateTime timeOf(TDateTime value) {
  const int64_t millis = toMillis(value);
  return static_cast<double>(millis - floorDiv(millis, kMsPerDay) * kMsPerDay) / kMsPerDay;
}

TDateTime fromTimeT(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // A leap second arrives as 60, which encodeTime would refuse with an exception, so it is held at
  // 59.
  return encodeDateTime(
      {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, 0});
}

std::time_t toTimeT(TDateTime value) {
  const DateTimeParts p = decode(value);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // -1 lets mktime decide whether summer time applies on that date. The milliseconds are dropped,
  // as time_t counts seconds here.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TDateTime now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return encodeDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)});
}

TDateTime today() { return dateOf(now()); }

std::string formatDateTime(std::string_view pattern, TDateTime value) {
  std::string out;
  formatInto(out, pattern, value, 0);
  return out;
}

std::string dateToStr(TDateTime value) { return formatDateTime(kShortDate, value); }
std::string timeToStr(TDateTime value) { return formatDateTime(kLongTime, value); }
std::string dateTimeToStr(TDateTime value) { return formatDateTime("c", value); }

// Read out only when this returns true: a valid date followed by other text has already been
// stored when the end check fails.
bool tryStrToDate(std::string_view text, TDateTime& out) {
  const std::string s = trim(text);
  std::size_t pos = 0;
  return parseDate(s, pos, out) && pos == s.size();
}

bool tryStrToTime(std::string_view text, TDateTime& out) {
  const std::string s = trim(text);
  std::size_t pos = 0;
  return parseTime(s, pos, out) && pos == s.size();
}

// Takes a date alone or a date, spaces and a time. Here out is written just on success.
bool tryStrToDateTime(std::string_view text, TDateTime& out) {
  const std::string s = trim(text);
  std::size_t pos = 0;
  TDateTime date;
  if (!parseDate(s, pos, date)) return false;
  if (pos == s.size()) {
    out = date;
    return true;
  }
  if (s[pos] != ' ') return false;
  while (pos < s.size() && s[pos] == ' ') ++pos;
  TDateTime time;
  if (!parseTime(s, pos, time) || pos != s.size()) return false;
  // Follows encodeDateTime's sign rule: 06:00 on day -1 is -1 - 0.25 = -1.25.
  out = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime strToDate(std::string_view text) {
  TDateTime out;
  if (!tryStrToDate(text, out)) throw Exception("'" + std::string(text) + "' não é uma data válida");
  return out;
}

TDateTime strToTime(std::string_view text) {
  TDateTime out;
  if (!tryStrToTime(text, out)) throw Exception("'" + std::string(text) + "' não é um horário válido");
  return out;
}

TDateTime strToDateTime(std::string_view text) {
  TDateTime out;
  if (!tryStrToDateTime(text, out)) {
    throw Exception("'" + std::string(text) + "' não é uma data e hora válida");
  }
  return out;
}

}  // namespace plat
