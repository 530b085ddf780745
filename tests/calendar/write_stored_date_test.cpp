/*
 * Checks how a three-byte date, read from a string at a position counted from 1, is printed after
 * a day past the month's end is carried into the next month. The fixture sets up a scripted
 * terminal, services and a console attachment, and the tests read the result back from the
 * console's own screen. A string that lacks one of the bytes must fail with the screen untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "calendar/calendar.h"
#include "console/console.h"
#include "tests/support/console_services.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/expect_failure.h"
#include "tests/support/scripted_terminal.h"

namespace {

using testing_support::Bytes;

class StoredDateTest : public ::testing::Test {
 protected:
  // Row 1 of the screen as the console holds it, trailing blanks dropped.
  static std::string TopRow() {
    std::string row;
    for (int column = 1; column <= platform::kColumns; ++column)
      row += static_cast<char>(console::ScreenChar(1, column));
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  // Members are built in this order and destroyed in reverse: services needs terminal, and the
  // attachment comes last and goes first.
  testing_support::ScriptedTerminal terminal;
  testing_support::ConsoleServices services{terminal};
  const console::Attachment console;
};

struct PrintCase {
  std::string content;
  int position;
  std::string row;  // as WriteNumber, "/", WriteNumber, "/", WriteNumberLine show it
};

class WriteStoredDateTest : public StoredDateTest,
                            public ::testing::WithParamInterface<PrintCase> {};

TEST_P(WriteStoredDateTest, PrintsTheNormalisedDateAndEndsTheLine) {
  const PrintCase& c = GetParam();
  calendar::WriteStoredDate(c.content, c.position);
  EXPECT_EQ(TopRow(), c.row);
  EXPECT_EQ(console::CursorRow(), 2);
}

// The carry happens at most once: day 38 of December less 31 is 7 January of year 96. In "111111"
// each byte is 49, the month has INT(49 / 4) = 12 days, and 49 - 12 leaves day 37 of month 50,
// which is not carried again. Year byte 255 goes on to 256, as the printed year need not fit a
// byte.
INSTANTIATE_TEST_SUITE_P(
    Dates, WriteStoredDateTest,
    ::testing::Values(PrintCase{Bytes(1, 35, 95), 1, " 2 / 4 / 95"},
                      PrintCase{Bytes(12, 38, 95), 1, " 1 / 7 / 96"},
                      PrintCase{Bytes(12, 32, 95), 1, " 1 / 1 / 96"},
                      PrintCase{Bytes(2, 30, 96), 1, " 3 / 1 / 96"},
                      PrintCase{Bytes(2, 30, 97), 1, " 3 / 2 / 97"},
                      PrintCase{Bytes(2, 30, 100), 1, " 3 / 1 / 100"},  // 2000 is a leap year
                      PrintCase{Bytes(2, 29, 96), 1, " 2 / 29 / 96"},   // the last day stays
                      PrintCase{Bytes(2, 29, 95), 1, " 3 / 1 / 95"},
                      PrintCase{Bytes(4, 30, 95), 1, " 4 / 30 / 95"},
                      PrintCase{Bytes(12, 51, 255), 1, " 1 / 20 / 256"},
                      PrintCase{Bytes(12, 45, 95) + "rest", 1, " 1 / 14 / 96"},
                      PrintCase{Bytes(12, 32, 95) + Bytes(12, 45, 95), 4, " 1 / 14 / 96"},
                      // A month outside 1 to 12 is INT(y / 4) days long.
                      PrintCase{"111111", 1, " 50 / 37 / 49"},
                      PrintCase{Bytes(0, 10, 40), 1, " 0 / 10 / 40"},
                      PrintCase{Bytes(0, 11, 40), 1, " 1 / 1 / 40"},
                      PrintCase{Bytes(13, 40, 100), 1, " 14 / 15 / 100"},
                      PrintCase{Bytes(200, 5, 96), 1, " 200 / 5 / 96"}));  // bytes are unsigned

struct ShortCase {
  std::string content;
  int position;
};

class WriteStoredDateFailureTest : public StoredDateTest,
                                   public ::testing::WithParamInterface<ShortCase> {};

TEST_P(WriteStoredDateFailureTest, FailsBeforePrintingAnything) {
  const ShortCase& c = GetParam();
  testing_support::ExpectFailure(console::kIllegalFunctionCall,
                                 [&c] { calendar::WriteStoredDate(c.content, c.position); });
  // A blank row and a cursor still on row 1 show that the bytes are read before the first number
  // is written.
  EXPECT_EQ(TopRow(), "");
  EXPECT_EQ(console::CursorRow(), 1);
}

// "111111" at 5 has two bytes left and lacks the year; 7 is just past the end, and 0 lies before
// the first position.
INSTANTIATE_TEST_SUITE_P(MissingBytes, WriteStoredDateFailureTest,
                         ::testing::Values(ShortCase{"", 1}, ShortCase{"\x0c", 1},
                                           ShortCase{"\x0c\x20", 1}, ShortCase{"111111", 5},
                                           ShortCase{"111111", 7}, ShortCase{"111111", 0}));

}  // namespace
