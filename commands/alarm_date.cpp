#include "commands/alarm_date.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "commands/field_value.h"

namespace commands {

namespace {

constexpr int kFirstYear = 1900;  // the year byte counts from it
constexpr int kLastYear = kFirstYear + 255;
constexpr int kLastYearOfThisCentury = 68;

// Two or three runs of digits.
using Groups = std::vector<std::string_view>;

constexpr std::size_t kLongestMonthOrDay = 2;  // digits

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The entry's runs of digits, when it is made of two or three of them and a
// single other character between each two.
std::optional<Groups> DigitGroups(std::string_view entry) {
  Groups groups;
  std::size_t at = 0;
  while (groups.size() < 3) {
    if (!groups.empty()) {
      if (at >= entry.size()) break;
      ++at;  // the separator, which is no digit since the run before ended there
    }
    const std::size_t start = at;
    while (at < entry.size() && IsDigit(entry[at])) ++at;
    if (at == start) return std::nullopt;
    groups.push_back(entry.substr(start, at - start));
  }
  if (at != entry.size() || groups.size() < 2) return std::nullopt;
  return groups;
}

// The group's number, when it has one below 100,000.
std::optional<int> GroupValue(std::string_view digits) {
  const std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 5) return std::nullopt;
  int value = 0;
  std::from_chars(significant.data(), significant.data() + significant.size(), value);
  return value;
}

std::optional<unsigned char> GroupByte(std::string_view digits) {
  const std::optional<int> value = GroupValue(digits);
  if (!value) return std::nullopt;
  return DateFieldByte(static_cast<float>(*value));
}

// 01 to 68 are this century's years, 69 to 99 the last one's, as POSIX %y
// reads them; the byte is the year - 1900.
unsigned char WindowYearByte(unsigned char two_digits) {
  return two_digits <= kLastYearOfThisCentury ? static_cast<unsigned char>(two_digits + 100)
                                              : two_digits;
}

std::optional<unsigned char> GroupYearByte(std::string_view digits) {
  if (digits.size() <= 2) {
    const std::optional<unsigned char> year = GroupByte(digits);
    if (!year) return std::nullopt;
    return WindowYearByte(*year);
  }
  if (digits.size() != 4) return std::nullopt;
  const int year = *GroupValue(digits);
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  return static_cast<unsigned char>(year - kFirstYear);
}

// Without a year, the next such day: this year's when it has not passed.
std::optional<unsigned char> NextYearByte(unsigned char month, unsigned char day,
                                          const calendar::Date& today) {
  const double today_number = calendar::DayNumber(today.month, today.day, today.year);
  int year = today.year;
  if (calendar::DayNumber(month, day, static_cast<std::int16_t>(year)) < today_number) ++year;
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  return static_cast<unsigned char>(year - kFirstYear);
}

// A month or day of three digits or more is a slip of the finger, not a date.
std::optional<store::DateTriple> GroupedDate(const Groups& groups, const calendar::Date& today) {
  if (groups[0].size() > kLongestMonthOrDay || groups[1].size() > kLongestMonthOrDay)
    return std::nullopt;
  const auto month = GroupByte(groups[0]);
  const auto day = GroupByte(groups[1]);
  if (!month || !day) return std::nullopt;
  const auto year =
      groups.size() == 3 ? GroupYearByte(groups[2]) : NextYearByte(*month, *day, today);
  if (!year) return std::nullopt;
  return store::DateTriple{*month, *day, *year};
}

// The fields stand at fixed places, whatever the separators and however long
// the entry is: the first two characters, the two from position 4, the last
// two.
std::optional<store::DateTriple> FixedPlaceDate(const console::Text& entry) {
  const int length = static_cast<int>(entry.size());
  const auto month = DateFieldByte(FieldValue(console::Mid(entry, 1, 2)));
  const auto day = DateFieldByte(FieldValue(console::Mid(entry, 4, 2)));
  const auto year = DateFieldByte(FieldValue(console::Mid(entry, std::max(length - 1, 1), 2)));
  if (!month || !day || !year) return std::nullopt;
  return store::DateTriple{*month, *day, WindowYearByte(*year)};
}

}  // namespace

std::optional<store::DateTriple> AlarmDate(const console::Text& entry,
                                           const calendar::Date& today) {
  if (const std::optional<Groups> groups = DigitGroups(entry)) return GroupedDate(*groups, today);
  return FixedPlaceDate(entry);
}

}  // namespace commands
