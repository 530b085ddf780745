// Dates: today's, due dates made from it, day numbers for comparing them, and
// the printed forms of a stored date.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "store/data_format.h"

namespace calendar {

using console::Text;

struct Date {
  std::int16_t month = 1;
  std::int16_t day = 1;
  std::int16_t year = 1994;  // four digits
};

Date TodayDate();
// Month, day + days (no carry into the next month), year - 1900. Fails for a
// year outside 1900 to 2155.
store::DateTriple MakeDueTriple(const Date& today, int days);
// 1 January 1994 is 1; every year divisible by 4 is a leap year.
double DayNumber(std::int16_t month, std::int16_t day, std::int16_t year);
double DayNumber(const store::DateTriple& date);
// Prints the date at 1-based position of content, normalised, and ends the line.
void WriteStoredDate(const Text& content, int position);
// Prints the date as stored, month / day / year byte, then with blank_after
// a blank as an item of its own, without a line end.
void WriteDate(const store::DateTriple& date, bool blank_after = false);

}  // namespace calendar
