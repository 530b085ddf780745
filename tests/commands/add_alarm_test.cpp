#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "commands/commands.h"
#include "console/failure.h"
#include "tests/support/command_fixture.h"
#include "tests/support/data_file_bytes.h"

namespace {

using testing_support::CommandFixture;
using testing_support::Record;

constexpr const char* kDatePrompt = "Input Date for Alarm to Trigger";
constexpr const char* kDateFormat = "Required Format - xx/xx/xx";
constexpr const char* kFormatError = "Error in Date Format, Press any key to retry";
constexpr const char* kMessagePrompt =
    "Input Message Associated with Alarm, Example : Mom's Birthday";

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// A header and one alarm, with byte values a careless rewrite would change.
const std::string kOldContent =
    Bytes({12, 32, 95, 1, 13, 96}) + Bytes({10, 13, 96}) + "\n\r" + Bytes({0, 255, 'x'}) + "\n\r";

class AddAlarmTest : public CommandFixture {
 protected:
  AddAlarmTest() {
    terminal.StartWithRow(1, "C:\\>pelmo a", 2);
    WriteDataFile(kOldContent);
  }

  // Lines as typed, each ended with Enter.
  void TypeLines(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) terminal.Type(line + "\r");
  }
};

TEST_F(AddAlarmTest, AppendsTheRecordAndKeepsThePrompts) {
  TypeLines({"12/25/95", "Mom's Birthday"});
  EXPECT_EQ(Run(commands::AddAlarm), "");

  const std::string record = Record(12, 25, 95, "Mom's Birthday");
  EXPECT_EQ(record.size(), 21u);
  EXPECT_EQ(ReadDataFile(), kOldContent + record);
  EXPECT_EQ(terminal.ShownRow(1), kDatePrompt);
  EXPECT_EQ(terminal.ShownRow(2), kDateFormat);
  EXPECT_EQ(terminal.ShownRow(3), "? 12/25/95");
  EXPECT_EQ(terminal.ShownRow(4), kMessagePrompt);
  EXPECT_EQ(terminal.ShownRow(5), "? Mom's Birthday");
  EXPECT_EQ(terminal.ShownRow(6), "");
  EXPECT_EQ(terminal.shown.cursor_row, 6);
}

TEST_F(AddAlarmTest, AnEmptyMessageGivesASevenByteRecord) {
  TypeLines({"12/25/95", ""});
  EXPECT_EQ(Run(commands::AddAlarm), "");
  EXPECT_EQ(ReadDataFile(), kOldContent + Bytes({12, 25, 95, 10, 13, 10, 13}));
}

struct DateCase {
  std::string entry;
  int month, day, year;
};

void PrintTo(const DateCase& date, std::ostream* out) { *out << '"' << date.entry << '"'; }

class AcceptedDateTest : public AddAlarmTest, public testing::WithParamInterface<DateCase> {};

TEST_P(AcceptedDateTest, StoresTheFieldValues) {
  const DateCase& date = GetParam();
  TypeLines({date.entry, "x"});
  EXPECT_EQ(Run(commands::AddAlarm), "");
  EXPECT_EQ(ReadDataFile(), kOldContent + Record(date.month, date.day, date.year, "x"));
}

// Three groups of digits, one character apart: month, day and year.
INSTANTIATE_TEST_SUITE_P(
    DigitGroups, AcceptedDateTest,
    testing::Values(DateCase{"12/25/95", 12, 25, 95}, DateCase{"12-25-95", 12, 25, 95},
                    DateCase{"12.25.95", 12, 25, 95}, DateCase{"1/25/27", 1, 25, 127},
                    DateCase{"6/15/27", 6, 15, 127}, DateCase{"6/5/27", 6, 5, 127},
                    DateCase{"1 25 27", 1, 25, 127}, DateCase{"07/05/27", 7, 5, 127},
                    // No calendar check.
                    DateCase{"13/45/26", 13, 45, 126}));

// A year of four digits is that year, from 1900 (byte 0) to 2155 (byte 255).
INSTANTIATE_TEST_SUITE_P(
    FourDigitYears, AcceptedDateTest,
    testing::Values(DateCase{"12/25/1995", 12, 25, 95}, DateCase{"12-25-1995", 12, 25, 95},
                    DateCase{"7-4-1976", 7, 4, 76}, DateCase{"12.25.1995", 12, 25, 95},
                    DateCase{"12/25/2070", 12, 25, 170}, DateCase{"1/1/1900", 1, 1, 0},
                    DateCase{"12/31/2155", 12, 31, 255}, DateCase{"2/29/2000", 2, 29, 100}));

// Two groups: the next such day from today, 25 December 1995, on.
INSTANTIATE_TEST_SUITE_P(
    WithoutAYear, AcceptedDateTest,
    testing::Values(DateCase{"12/25", 12, 25, 95}, DateCase{"12/26", 12, 26, 95},
                    DateCase{"12/24", 12, 24, 96}, DateCase{"1/5", 1, 5, 96},
                    DateCase{"12-31", 12, 31, 95}, DateCase{"7/7", 7, 7, 96}));

// Any other entry: the fields stand at fixed places, "12", "25" and the last
// two characters, each read by the value rule.
INSTANTIATE_TEST_SUITE_P(
    FixedPlaces, AcceptedDateTest,
    testing::Values(DateCase{"12/25/95x", 12, 25, 105},
                    DateCase{"1//25/27", 1, 25, 127}, DateCase{"12/ 5/ 5", 12, 5, 105},
                    // Rounded to the nearest whole number.
                    DateCase{".6/25/95", 1, 25, 95},
                    // Octal, and an exponent letter without digits.
                    DateCase{"&7/25/95", 7, 25, 95}, DateCase{"1E/25/95", 1, 25, 95}));

// Years 01 to 68 are this century's, 69 to 99 the last one's; the byte is
// the year - 1900.
INSTANTIATE_TEST_SUITE_P(
    YearWindow, AcceptedDateTest,
    testing::Values(DateCase{"12/25/01", 12, 25, 101}, DateCase{"12/25/26", 12, 25, 126},
                    DateCase{"12/25/68", 12, 25, 168}, DateCase{"12/25/69", 12, 25, 69},
                    DateCase{"12/25/99", 12, 25, 99}, DateCase{"12/25/7", 12, 25, 107},
                    DateCase{"12/25/ 7", 12, 25, 107}));

// Each refused entry shows the format message and waits for a key.
class RefusedDateTest : public AddAlarmTest, public testing::WithParamInterface<std::string> {};

TEST_P(RefusedDateTest, ShowsTheFormatMessageAndWaitsForAKey) {
  TypeLines({GetParam()});
  // The input ends during the wait, so the screen is what the wait showed.
  EXPECT_THROW(Run(commands::AddAlarm), console::InputEnd);
  EXPECT_EQ(terminal.ShownRow(1), kDatePrompt);
  EXPECT_EQ(terminal.ShownRow(3), GetParam().empty() ? "?" : "? " + GetParam());
  EXPECT_EQ(terminal.ShownRow(4), kFormatError);
  EXPECT_EQ(terminal.ShownRow(5), "");
  EXPECT_EQ(terminal.shown.cursor_row, 5);
  EXPECT_EQ(ReadDataFile(), kOldContent);
}

TEST_P(RefusedDateTest, StartsAgainOnAClearedScreenAfterOneKey) {
  TypeLines({GetParam()});
  terminal.Type("k");
  TypeLines({"12/25/95", "Mom's Birthday"});
  EXPECT_EQ(Run(commands::AddAlarm), "");

  EXPECT_EQ(ReadDataFile(), kOldContent + Record(12, 25, 95, "Mom's Birthday"));
  EXPECT_EQ(terminal.ShownRow(1), kDatePrompt);
  EXPECT_EQ(terminal.ShownRow(2), kDateFormat);
  EXPECT_EQ(terminal.ShownRow(3), "? 12/25/95");
  EXPECT_EQ(terminal.ShownRow(4), kMessagePrompt);
  EXPECT_EQ(terminal.ShownRow(5), "? Mom's Birthday");
  EXPECT_EQ(terminal.ShownRow(6), "");
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusedDateTest,
                         testing::Values("12/25/00", "00/25/95", "12/00/95", "&H/25/95", "x5/25/95",
                                         "12/x5/95", "", "7", "12/25/-0"));

// A year group of neither one or two digits nor four, or of four outside 1900
// to 2155; a group beyond a byte.
INSTANTIATE_TEST_SUITE_P(NoYear, RefusedDateTest,
                         testing::Values("12/25/1899", "12/25/2156", "12/25/0095", "12/25/195",
                                         "12/25/19950", "1/300/27", "0/5/27", "1/1/0"));

// A month or a day of three digits or more.
INSTANTIATE_TEST_SUITE_P(LongGroups, RefusedDateTest,
                         testing::Values("12/250/95", "123/25/95", "007/05/27", "12/025/95",
                                         "12/250", "123/5"));

// A value that rounds below 1 is no date byte, whichever field holds it.
INSTANTIATE_TEST_SUITE_P(OutOfRange, RefusedDateTest,
                         testing::Values("-1/25/95", "12/-1/95", "12/25/-1", ".5/25/95", "12/.4/95",
                                         "12/25/.5"));

TEST_F(AddAlarmTest, AFunctionKeyEndsTheWaitWholly) {
  TypeLines({"00/00/00"});
  terminal.Type("OP");  // F1
  TypeLines({"12/25/95", "Mom's Birthday"});
  EXPECT_EQ(Run(commands::AddAlarm), "");
  EXPECT_EQ(ReadDataFile(), kOldContent + Record(12, 25, 95, "Mom's Birthday"));
  EXPECT_EQ(terminal.ShownRow(3), "? 12/25/95");
}

TEST_F(AddAlarmTest, RefusesAgainAndAgain) {
  for (const char* entry : {"", "0", "1/1/0"}) {
    TypeLines({entry});
    terminal.Type(" ");
  }
  TypeLines({"2/14/96", "Valentine"});
  EXPECT_EQ(Run(commands::AddAlarm), "");
  EXPECT_EQ(ReadDataFile(), kOldContent + Record(2, 14, 96, "Valentine"));
}

TEST_F(AddAlarmTest, ARecordThatPassesTheTextLimitFailsAndLeavesTheFile) {
  // 32,747 bytes and a 21-byte record make 32,768.
  const std::string near_limit = kOldContent + std::string(32747 - kOldContent.size(), 'z');
  WriteDataFile(near_limit);
  TypeLines({"12/25/95", "Mom's Birthday"});
  EXPECT_EQ(Run(commands::AddAlarm), console::kIllegalFunctionCall);
  EXPECT_EQ(ReadDataFile(), near_limit);
}

TEST_F(AddAlarmTest, ARecordThatReachesTheTextLimitExactlyIsSaved) {
  const std::string near_limit = kOldContent + std::string(32746 - kOldContent.size(), 'z');
  WriteDataFile(near_limit);
  TypeLines({"12/25/95", "Mom's Birthday"});
  EXPECT_EQ(Run(commands::AddAlarm), "");
  EXPECT_EQ(ReadDataFile().size(), 32767u);
  EXPECT_EQ(ReadDataFile(), near_limit + Record(12, 25, 95, "Mom's Birthday"));
}

// Ctrl+C at the date prompt, at the key after the format message, or at the
// message prompt after a good date.
class BreakTest : public AddAlarmTest, public testing::WithParamInterface<const char*> {};

TEST_P(BreakTest, LeavesTheFile) {
  terminal.Type(GetParam());
  terminal.Type("\x03");
  EXPECT_THROW(Run(commands::AddAlarm), console::Break);
  EXPECT_EQ(ReadDataFile(), kOldContent);
}

INSTANTIATE_TEST_SUITE_P(Prompts, BreakTest, testing::Values("", "00/00/00\r", "12/25/95\r"));

}  // namespace
