/*
 * Runs the listing command on prepared data files and compares the entire final screen with
 * expected rows. The command prints the two due dates from the six header bytes, a heading, one
 * line for each alarm and a closing message, so the expected rows are mostly built by putting the
 * alarm lines behind a shared heading. Further tests cover scrolling, control characters inside
 * alarm texts, and files cut off in the middle of a date, where the rows printed before the
 * failure have to remain.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/failure.h"
#include "tests/support/command_fixture.h"
#include "tests/support/data_file_bytes.h"

namespace {

using testing_support::Bytes;
using testing_support::CommandFixture;
using testing_support::Header;
using testing_support::Record;

// Backup due 2 February 1995, defrag due 17 February 1995.
const std::string kHeader = Header(Bytes(2, 2, 95), Bytes(2, 17, 95));

// Numbers are shown with a blank in front, hence the two spaces after the equals sign. These five
// rows put the first alarm on row 6.
const std::vector<std::string> kHeading = {
    "Next Scheduled Backup Date =  2 / 2 / 95",
    "Next Scheduled Defrag Date =  2 / 17 / 95",
    "",
    "Scheduled Alarms",
    "",
};

// Takes the rows by value, so the heading can be inserted into the local copy and the caller's
// list stays as it was.
std::vector<std::string> WithHeading(std::vector<std::string> rows) {
  rows.insert(rows.begin(), kHeading.begin(), kHeading.end());
  return rows;
}

class ViewStoredDataTest : public CommandFixture {
 protected:
  // The typed command line starts on row 1, so a listing that did not clear the screen first would
  // fail the row checks.
  ViewStoredDataTest() { terminal.StartWithRow(1, "C:\\>pelmo v", 2); }

  // Every row of the final screen: `rows` from row 1, blanks below them.
  void ExpectScreen(const std::vector<std::string>& rows) const {
    // Rows past the end of the list have to be blank, which catches leftovers from an earlier
    // screen as well as extra output.
    for (int row = 1; row <= platform::kRows; ++row) {
      const std::size_t index = static_cast<std::size_t>(row - 1);
      EXPECT_EQ(terminal.ShownRow(row), index < rows.size() ? rows[index] : "") << "row " << row;
    }
  }
};

struct ListingCase {
  const char* name;
  std::string content;
  std::vector<std::string> rows;
  int cursor_row;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ViewStoredDataListingTest : public ViewStoredDataTest,
                                  public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ViewStoredDataListingTest, ShowsTheScreenRowByRow) {
  WriteDataFile(GetParam().content);
  EXPECT_EQ(Run(commands::ViewStoredData), "");
  ExpectScreen(GetParam().rows);
  // The cursor rests on the row after the closing message: five heading rows, one alarm, a blank
  // and the message fill eight rows, so OneAlarm expects row 9.
  EXPECT_EQ(terminal.shown.cursor_row, GetParam().cursor_row);
  EXPECT_EQ(terminal.shown.cursor_column, 1);
  EXPECT_EQ(ReadDataFile(), GetParam().content) << "the listing only reads";
}

// The date part " 1 / 5 / 96  " takes 13 columns, and 13 + 67 = 80.
const std::string k67 = std::string(60, 'x') + "1234567";  // ends exactly at column 80
const std::string k70 = std::string(67, 'y') + "abc";      // three past column 80

// Due dates are carried into real calendar dates when shown: day 35 of January 1995 becomes 2 / 4
// / 95, and day 38 of December 1995 becomes 1 / 7 / 96. Alarm dates get no such treatment.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewStoredDataListingTest,
    ::testing::Values(
        ListingCase{"OneAlarm", kHeader + Record(1, 5, 96, "Mom's Birthday"),
                    WithHeading({" 1 / 5 / 96  Mom's Birthday", "", "No More Alarms on Record"}),
                    9},
        ListingCase{
            "NoAlarmsAndNormalisedDueDates",
            Bytes(1, 35, 95) + Bytes(12, 38, 95),
            {"Next Scheduled Backup Date =  2 / 4 / 95", "Next Scheduled Defrag Date =  1 / 7 / 96",
             "", "Scheduled Alarms", "", "No Alarms on Record"},
            7},
        // Alarm dates are shown as stored; 10 and 13 are dates, not line ends.
        ListingCase{"AlarmDatesAsStored",
                    kHeader + Record(13, 45, 95, "late") + Record(10, 13, 13, "ten"),
                    WithHeading({" 13 / 45 / 95  late", " 10 / 13 / 13  ten", "",
                                 "No More Alarms on Record"}),
                    10},
        ListingCase{
            "EmptyText", kHeader + Record(1, 5, 96, "") + Record(2, 6, 96, "next"),
            WithHeading({" 1 / 5 / 96", " 2 / 6 / 96  next", "", "No More Alarms on Record"}), 10},
        // Byte by byte, so the text does not move to a row of its own.
        ListingCase{"LongTextRunsOnAfterTheDate", kHeader + Record(1, 5, 96, k70),
                    WithHeading({" 1 / 5 / 96  " + k70.substr(0, 67), "abc", "",
                                 "No More Alarms on Record"}),
                    10},
        // The pending wrap: the line end after column 80 moves one row only.
        ListingCase{"TextEndingAtColumn80",
                    kHeader + Record(1, 5, 96, k67) + Record(1, 6, 96, "next"),
                    WithHeading({" 1 / 5 / 96  " + k67, " 1 / 6 / 96  next", "",
                                 "No More Alarms on Record"}),
                    10},
        ListingCase{"LastRecordWithoutLineEnds",
                    kHeader + Record(1, 5, 96, "Mom's Birthday") + Bytes(2, 6, 96) + "\n\rCall",
                    WithHeading({" 1 / 5 / 96  Mom's Birthday", " 2 / 6 / 96  Call", "",
                                 "No More Alarms on Record"}),
                    10},
        // A stored form feed clears the window and the list goes on at the top.
        ListingCase{"StoredFormFeed",
                    kHeader + Record(1, 5, 96, "ab\fcd"),
                    {"cd", "", "No More Alarms on Record"},
                    4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewStoredDataTest, StoredEscapeIsKeptAsACell) {
  WriteDataFile(kHeader + Record(1, 5, 96, "a\x1b[2Jb"));
  EXPECT_EQ(Run(commands::ViewStoredData), "");
  ExpectScreen(WithHeading({" 1 / 5 / 96  a\x1b[2Jb", "", "No More Alarms on Record"}));
  // Row 6 has index 5. The date part fills indexes 0 to 12 and the "a" index 13, so the escape
  // byte, 27, stands at index 14 as an ordinary character.
  EXPECT_EQ(terminal.shown.cells[5][14], 27);
}

TEST_F(ViewStoredDataTest, LongListScrollsTheDueDatesAway) {
  std::string content = kHeader;
  for (int i = 1; i <= 30; ++i) content += Record(1, i, 96, "Alarm " + std::to_string(i));
  WriteDataFile(content);
  EXPECT_EQ(Run(commands::ViewStoredData), "");
  // 37 lines and the cursor's empty one on row 24: alarm 10 is at the top.
  std::vector<std::string> rows;
  // Five heading rows, 30 alarms, a blank and the message make 37 lines, and the cursor's row
  // makes 38. On 24 rows, 14 lines scroll off: the heading and alarms 1 to 9.
  for (int i = 10; i <= 30; ++i)
    rows.push_back(" 1 / " + std::to_string(i) + " / 96  Alarm " + std::to_string(i));
  rows.push_back("");
  rows.push_back("No More Alarms on Record");
  ExpectScreen(rows);
  EXPECT_EQ(terminal.shown.cursor_row, 24);
}

struct DamagedCase {
  const char* name;
  int length;
  std::vector<std::string> rows;  // what stands when the run stops
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class ViewStoredDataDamagedTest : public ViewStoredDataTest,
                                  public ::testing::WithParamInterface<DamagedCase> {};

// A date is read whole before any of it is printed, so a cut inside one leaves its label without a
// single number.
TEST_P(ViewStoredDataDamagedTest, StopsWhereTheMissingByteIsRead) {
  const std::string whole = kHeader + Record(1, 5, 96, "x");
  WriteDataFile(whole.substr(0, static_cast<std::size_t>(GetParam().length)));
  EXPECT_EQ(Run(commands::ViewStoredData), console::kIllegalFunctionCall);
  ExpectScreen(GetParam().rows);
}

// Lengths 2 and 5 lack a year byte, and 3 ends right before the defrag date. Lengths 7 and 8 break
// off inside the first alarm's date, after the complete heading. Six is not among them, since a
// bare header is a valid file without alarms.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ViewStoredDataDamagedTest,
    ::testing::Values(DamagedCase{"Two", 2, {"Next Scheduled Backup Date ="}},
                      DamagedCase{"Three", 3, {kHeading[0], "Next Scheduled Defrag Date ="}},
                      DamagedCase{"Five", 5, {kHeading[0], "Next Scheduled Defrag Date ="}},
                      DamagedCase{"Seven", 7, kHeading}, DamagedCase{"Eight", 8, kHeading}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
