// The date that an alarm's date entry stands for.
#pragma once

#include <optional>

#include "calendar/calendar.h"
#include "console/text.h"
#include "store/data_format.h"

namespace commands {

// Three groups of digits, each pair apart by one character that is no digit
// ("1/25/27", "7-4-1976"), are month, day and year; two ("12/25") are month
// and day of the next such date from today on, this year or next. A month or
// day has one or two digits. A year of four digits is that year, 1900 to
// 2155; one of one or two digits is 20yy up to 68 and 19yy from 69. Any other
// entry is read at fixed places, whatever stands between:
// its first two characters, the two from position 4 and its last two, each
// by the field value rule, the year by the same window. Nothing when a value
// is no date byte or a year is none of these.
std::optional<store::DateTriple> AlarmDate(const console::Text& entry, const calendar::Date& today);

}  // namespace commands
