#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "calendar/calendar.h"

namespace {

using calendar::DayNumber;
using std::int16_t;

struct Date {
  int16_t month;
  int16_t day;
  int16_t year;
};

// The day count of a real (Gregorian) date, counted like DayNumber.
double CivilDayNumber(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const sys_days date =
      year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  const sys_days start = year_month_day{std::chrono::year{1994}, January, std::chrono::day{1}};
  return static_cast<double>((date - start).count() + 1);
}

TEST(DayNumberTest, FixedPoints) {
  EXPECT_EQ(DayNumber(1, 1, 1994), 1.0);
  EXPECT_EQ(DayNumber(12, 31, 1993), 0.0);
  EXPECT_EQ(DayNumber(1, 1, 1993), -364.0);
  EXPECT_EQ(DayNumber(1, 1, 1992), -730.0);  // a leap year before 1994
  EXPECT_EQ(DayNumber(1, 1, 1995), 366.0);
  EXPECT_EQ(DayNumber(12, 25, 1995), 724.0);
}

struct SameDay {
  Date left;
  Date right;
};

class DayNumberSameDayTest : public ::testing::TestWithParam<SameDay> {};

// A day past the month's end, or a month outside 1 to 12, still names one day.
TEST_P(DayNumberSameDayTest, GivesTheSameNumber) {
  const SameDay& c = GetParam();
  EXPECT_EQ(DayNumber(c.left.month, c.left.day, c.left.year),
            DayNumber(c.right.month, c.right.day, c.right.year));
}

INSTANTIATE_TEST_SUITE_P(
    UnnormalisedDates, DayNumberSameDayTest,
    ::testing::Values(SameDay{{1, 35, 1995}, {2, 4, 1995}}, SameDay{{12, 38, 1995}, {1, 7, 1996}},
                      SameDay{{2, 30, 1995}, {3, 2, 1995}}, SameDay{{2, 30, 1996}, {3, 1, 1996}},
                      SameDay{{12, 35, 1999}, {1, 4, 2000}}, SameDay{{13, 5, 1995}, {1, 5, 1995}},
                      SameDay{{0, 5, 1995}, {1, 5, 1995}}, SameDay{{-1, 5, 1995}, {1, 5, 1995}},
                      SameDay{{49, 49, 1949}, {2, 18, 1949}}));

struct Difference {
  Date later;
  Date earlier;
  double days;
};

class DayNumberDifferenceTest : public ::testing::TestWithParam<Difference> {};

TEST_P(DayNumberDifferenceTest, CountsTheDaysBetween) {
  const Difference& c = GetParam();
  EXPECT_EQ(DayNumber(c.later.month, c.later.day, c.later.year) -
                DayNumber(c.earlier.month, c.earlier.day, c.earlier.year),
            c.days);
}

// Every year divisible by 4 has a 29 February, 1900 and 2100 included, unlike
// the real calendar; years before 0 follow the same rule.
INSTANTIATE_TEST_SUITE_P(
    LeapRule, DayNumberDifferenceTest,
    ::testing::Values(
        Difference{{3, 1, 1996}, {2, 28, 1996}, 2}, Difference{{3, 1, 1998}, {2, 28, 1998}, 1},
        Difference{{3, 1, 2000}, {2, 28, 2000}, 2}, Difference{{3, 1, 1900}, {2, 28, 1900}, 2},
        Difference{{3, 1, 2100}, {2, 28, 2100}, 2}, Difference{{1, 1, 1901}, {1, 1, 1900}, 366},
        Difference{{1, 1, 2101}, {1, 1, 2100}, 366}, Difference{{3, 1, 2155}, {2, 28, 2155}, 1},
        Difference{{3, 1, 0}, {2, 28, 0}, 2}, Difference{{3, 1, -4}, {2, 28, -4}, 2},
        Difference{{3, 1, -3}, {2, 28, -3}, 1}, Difference{{1, 1, -3}, {1, 1, -4}, 366},
        Difference{{1, 1, -4}, {1, 1, -5}, 365}));

TEST(DayNumberTest, YearEndsAreOneDayApart) {
  for (int16_t year = 1900; year <= 2155; ++year) {
    SCOPED_TRACE(year);
    EXPECT_EQ(DayNumber(1, 1, static_cast<int16_t>(year + 1)) - DayNumber(12, 31, year), 1.0);
  }
}

// Between 1 March 1900 and 28 February 2100 the four-year rule is the real
// calendar's rule.
TEST(DayNumberTest, MatchesTheRealCalendarFrom1901To2099) {
  using namespace std::chrono;
  for (sys_days date = year_month_day{year{1901}, January, day{1}};
       date <= sys_days{year_month_day{year{2099}, December, day{31}}}; date += days{1}) {
    const year_month_day ymd{date};
    const auto y = static_cast<int16_t>(static_cast<int>(ymd.year()));
    const auto m = static_cast<int16_t>(static_cast<unsigned>(ymd.month()));
    const auto d = static_cast<int16_t>(static_cast<unsigned>(ymd.day()));
    ASSERT_EQ(DayNumber(m, d, y),
              CivilDayNumber(y, static_cast<unsigned>(m), static_cast<unsigned>(d)))
        << y << "-" << m << "-" << d;
  }
}

// The real calendar has no 29 February 1900 or 2100: dates before the first
// lie one day further back, dates after the second one day further on.
TEST(DayNumberTest, DiffersFromTheRealCalendarAcross1900And2100) {
  EXPECT_EQ(DayNumber(2, 28, 1900), CivilDayNumber(1900, 2, 28) - 1);
  EXPECT_EQ(DayNumber(1, 1, 1900), CivilDayNumber(1900, 1, 1) - 1);
  EXPECT_EQ(DayNumber(3, 1, 1900), CivilDayNumber(1900, 3, 1));
  EXPECT_EQ(DayNumber(2, 28, 2100), CivilDayNumber(2100, 2, 28));
  EXPECT_EQ(DayNumber(3, 1, 2100), CivilDayNumber(2100, 3, 1) + 1);
  EXPECT_EQ(DayNumber(12, 31, 2155), CivilDayNumber(2155, 12, 31) + 1);
}

}  // namespace
