#include "calendar/calendar.h"

#include <array>
#include <cstddef>

#include "console/console.h"
#include "console/number_text.h"
#include "platform/services.h"

namespace calendar {

namespace {

// Days of a common year before each month.
constexpr std::array<int, 12> kDaysBeforeMonth{0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
constexpr std::array<int, 12> kMonthLength{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// INT() of a division: rounds towards minus infinity, also for negative years.
int FloorDivide(int value, int divisor) {
  const int quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

bool IsLeapYear(int year) { return year % 4 == 0; }  // also true for -4, -8, ...

int MonthOffset(int month, int leap_flag) {
  if (month < 1 || month > 12) return 0;  // counts as January
  return kDaysBeforeMonth[month - 1] + (month >= 3 ? leap_flag : 0);
}

// The month, the day and the year, slashes between.
void WriteMonthDayAndYear(int month, int day, int year) {
  console::WriteNumber(static_cast<float>(month));
  console::WriteText("/");
  console::WriteNumber(static_cast<float>(day));
  console::WriteText("/");
  console::WriteNumber(static_cast<float>(year));
}

}  // namespace

Date TodayDate() {
  const platform::LocalDate today = platform::InstalledClock().Today();
  return Date{static_cast<std::int16_t>(today.month), static_cast<std::int16_t>(today.day),
              static_cast<std::int16_t>(today.year)};
}

store::DateTriple MakeDueTriple(const Date& today, int days) {
  // So a year outside 1900 to 2155 stops the run before any caller touches
  // the data file.
  return store::DateTriple{store::DateByte(today.month), store::DateByte(today.day + days),
                           store::DateByte(today.year - 1900)};
}

double DayNumber(std::int16_t month, std::int16_t day, std::int16_t year) {
  const int years_since_1994 = year - 1994;
  const int leap_days_before = FloorDivide(years_since_1994 + 1, 4);
  const int leap_flag = IsLeapYear(year) ? 1 : 0;
  return 365.0 * years_since_1994 + leap_days_before + MonthOffset(month, leap_flag) + day;
}

double DayNumber(const store::DateTriple& date) {
  return DayNumber(date.month, date.day, static_cast<std::int16_t>(date.year + 1900));
}

void WriteStoredDate(const Text& content, int position) {
  const store::DateTriple date = store::TripleAt(content, static_cast<std::size_t>(position));
  int month = date.month;
  int day = date.day;
  int year = date.year;  // year - 1900

  const int leap_flag = IsLeapYear(year) ? 1 : 0;
  int length = year / 4;  // a month outside 1 to 12 has no length of its own
  if (month >= 1 && month <= 12) length = kMonthLength[month - 1] + (month == 2 ? leap_flag : 0);

  // Due dates never run more than one month past their start, so one step is enough.
  if (day > length) {
    day -= length;
    ++month;
    if (month == 13) {
      ++year;
      month = 1;
    }
  }

  WriteMonthDayAndYear(month, day, year);
  console::WriteLine("");
}

// The items are made back to front in one buffer, each byte's text with one
// copy of eight characters, so that they go to the screen as one text when
// they fit the row: a listing writes one a row.
void WriteDate(const store::DateTriple& date, bool blank_after) {
  char text[32];  // eight characters of room before each byte's text
  char* const end = text + sizeof text;
  char* start = end;
  if (blank_after) *--start = ' ';
  const auto put_byte = [&start](unsigned char byte) {
    char* const byte_end = start;
    start = console::NumberChars::PutByteBefore(byte_end, byte);
    return static_cast<std::size_t>(byte_end - start);
  };
  const std::size_t year = put_byte(date.year);
  *--start = '/';
  const std::size_t day = put_byte(date.day);
  *--start = '/';
  const std::size_t month = put_byte(date.month);
  console::WriteItems(std::string_view(start, static_cast<std::size_t>(end - start)),
                      {month, 1, day, 1, year, blank_after ? 1u : 0u});
}

}  // namespace calendar
