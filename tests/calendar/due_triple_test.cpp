/*
 * Checks how today's date is obtained and how a due date is built from it as three bytes: month,
 * day and the year less 1900. The first test changes the clock's date under installed services,
 * while the others pass a date in and install none. Sums are compared in encoded form, so the
 * stored byte layout is tested along with the arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calendar/calendar.h"
#include "console/failure.h"
#include "platform/posix_file_system.h"
#include "platform/services.h"
#include "store/data_format.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/expect_failure.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_terminal.h"

namespace {

using calendar::Date;
using calendar::MakeDueTriple;

using testing_support::Bytes;

TEST(TodayDateTest, ComesFromTheInstalledClock) {
  testing_support::FixedClock clock{platform::LocalDate{12, 25, 1995}};
  testing_support::ScriptedTerminal terminal;
  platform::PosixFileSystem files;
  const platform::Services services(terminal, files, clock);
  Date today = calendar::TodayDate();
  EXPECT_EQ(today.month, 12);
  EXPECT_EQ(today.day, 25);
  EXPECT_EQ(today.year, 1995);

  // The services stay installed, so the new date shows up only if TodayDate asks the clock again
  // instead of keeping its first answer.
  clock.date = platform::LocalDate{2, 29, 2024};
  today = calendar::TodayDate();
  EXPECT_EQ(today.month, 2);
  EXPECT_EQ(today.day, 29);
  EXPECT_EQ(today.year, 2024);
}

struct TripleCase {
  Date today;
  int days;
  std::string bytes;
};

class MakeDueTripleTest : public ::testing::TestWithParam<TripleCase> {};

TEST_P(MakeDueTripleTest, AddsTheDaysWithoutCarrying) {
  const TripleCase& c = GetParam();
  EXPECT_EQ(store::EncodeTriple(MakeDueTriple(c.today, c.days)), c.bytes);
}

// The day may pass the month's end: 25 December plus 20 is stored as day 45 of month 12. Years
// 1900 and 2155 give the end values 0 and 255.
INSTANTIATE_TEST_SUITE_P(Cases, MakeDueTripleTest,
                         ::testing::Values(TripleCase{{12, 25, 1995}, 7, Bytes(12, 32, 95)},
                                           TripleCase{{12, 25, 1995}, 20, Bytes(12, 45, 95)},
                                           TripleCase{{1, 28, 1995}, 7, Bytes(1, 35, 95)},
                                           TripleCase{{12, 18, 1995}, 20, Bytes(12, 38, 95)},
                                           TripleCase{{12, 31, 2025}, 20, Bytes(12, 51, 125)},
                                           TripleCase{{3, 3, 2000}, 7, Bytes(3, 10, 100)},
                                           TripleCase{{6, 1, 1900}, 7, Bytes(6, 8, 0)},
                                           TripleCase{{6, 1, 2155}, 20, Bytes(6, 21, 255)}));

TEST(MakeDueTripleTest, FailsForAYearThatNoByteHolds) {
  // 1899 would need the byte -1 and 2156 the byte 256, so such a year must fail instead of
  // wrapping to another one.
  for (std::int16_t year : {1899, 2156, 0, -1}) {
    SCOPED_TRACE(year);
    testing_support::ExpectFailure(console::kIllegalFunctionCall, [year] {
      MakeDueTriple(Date{12, 25, year}, 7);
    });
  }
}

}  // namespace
