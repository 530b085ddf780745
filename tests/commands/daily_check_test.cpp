/*
 * Runs the daily check against a data file, a set date and scripted keys, then compares the
 * screen, bells, reads and file. The file starts with two three-byte dates, backup and defrag, and
 * alarm records follow. If either date has come, a screen of asterisks shows the overdue days,
 * beeps and waits for a key; after that the due alarms are shown one by one, each with a bell and
 * a wait for a line. Input is queued before the run, so its order must match the order of the
 * reads.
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
using testing_support::RowText;

// A full row of the overdue screen. Its length fixes the expected remainders: the 25-character
// prompt leaves 52 asterisks.
const std::string kStars(77, '*');
// A header that is not due on the fixture's date, 25 December 1995.
const std::string kNotDueHeader = Header(Bytes(12, 32, 95), Bytes(12, 45, 95));

// Stands on row 1 before the run, with the cursor on row 2, so without an overdue screen the first
// alarm text lands on row 2.
constexpr const char* kShellRow = "C:\\>pelmo";

// A notice row of the overdue screen: the notice from column 25 over the
// asterisks.
std::string NoticeRow(const std::string& notice) {
  std::string row = kStars;
  // Index 24 is column 25. The notice replaces as many asterisks as it has characters, so the row
  // stays 77 long; a one-digit figure makes 23 characters, columns 25 to 47.
  row.replace(24, notice.size(), notice);
  return row;
}

class DailyCheckTest : public CommandFixture {
 protected:
  DailyCheckTest() { terminal.StartWithRow(1, kShellRow, 2); }

  // Pauses of the beep series that pass without a key.
  void QuietPauses(int count) {
    // An empty entry is a read that returns no key, which is how a pause runs out undisturbed. A
    // count of zero or less queues nothing.
    for (int i = 0; i < count; ++i) terminal.Type("");
  }
  void Today(int month, int day, int year) { clock.date = platform::LocalDate{month, day, year}; }
};

TEST_F(DailyCheckTest, NothingDueAndNoAlarmsLeavesTheScreenAlone) {
  WriteDataFile(kNotDueHeader);
  EXPECT_EQ(Run(commands::DailyCheck), "");
  // No frame and no read: with neither date due, the check must not even redraw the screen or wait
  // for a key.
  EXPECT_EQ(terminal.frames, 0);
  EXPECT_EQ(terminal.bells, 0);
  EXPECT_EQ(terminal.reads, 0);
  EXPECT_EQ(ReadDataFile(), kNotDueHeader);
}

platform::LocalDate On(int month, int day, int year) { return {month, day, year}; }

// One header checked on one date. With both dates due, bells is the sum of the two figures: 3 and
// 5 give 8. With one due it is one less than that figure and not below 0: 4 gives 3, while 1 and 0
// both give 0.
struct OverdueCase {
  const char* name;
  std::string header;
  platform::LocalDate today;
  const char* backup_notice;  // row 10 after the final scroll; nullptr: not due
  const char* defrag_notice;  // row 15 likewise
  int bells;
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const OverdueCase& c, std::ostream* os) { *os << c.name; }

class DailyCheckOverdueTest : public DailyCheckTest,
                              public ::testing::WithParamInterface<OverdueCase> {};

TEST_P(DailyCheckOverdueTest, ShowsTheFiguresAndBeepsTheirSum) {
  const OverdueCase& c = GetParam();
  clock.date = c.today;
  WriteDataFile(c.header);
  // Pauses lie between beeps, so 8 beeps have 7. For 0 bells the count is -1 and nothing is
  // queued, which leaves the key below as the first read.
  QuietPauses(c.bells - 1);
  terminal.Type("k");  // for "Press any Key to Continue"
  EXPECT_EQ(Run(commands::DailyCheck), "");

  EXPECT_EQ(terminal.ShownRow(10), c.backup_notice ? NoticeRow(c.backup_notice) : kStars);
  EXPECT_EQ(terminal.ShownRow(15), c.defrag_notice ? NoticeRow(c.defrag_notice) : kStars);
  EXPECT_EQ(terminal.bells, c.bells);
  // The prompt stands on the final screen from the first beep on.
  for (const platform::ScreenImage& screen : terminal.screens_at_bells) {
    // The screen is captured at each bell, so this proves that the prompt was shown before the
    // beeps began and not after them.
    EXPECT_EQ(RowText(screen, 23), "Press any Key to Continue" + kStars.substr(25));
    EXPECT_EQ(RowText(screen, 10), c.backup_notice ? NoticeRow(c.backup_notice) : kStars);
    // The prompt's line end has already scrolled the screen, which leaves the row below it empty.
    EXPECT_EQ(RowText(screen, 24), "");
  }
  EXPECT_EQ(ReadDataFile(), c.header) << "the daily check only reads";
}

// The dates are compared as day counts, not byte by byte: 1/35/95 is 4 February 1995, so it is due
// on that day and not on the 3rd. From 28 February to 1 March is 2 days in 1996 and 1 in 1997. Day
// 38 of December 1995 is 7 January 1996, when a date of 31 December is 7 days overdue.
INSTANTIATE_TEST_SUITE_P(
    Headers, DailyCheckOverdueTest,
    ::testing::Values(
        OverdueCase{"BackupDueToday", Bytes(12, 25, 95) + Bytes(12, 45, 95), On(12, 25, 1995),
                    "Backup Overdue  0  Days", nullptr, 0},
        OverdueCase{"BackupOneDay", Bytes(12, 24, 95) + Bytes(12, 45, 95), On(12, 25, 1995),
                    "Backup Overdue  1  Days", nullptr, 0},
        OverdueCase{"BackupTwoDaysOneBeep", Bytes(12, 23, 95) + Bytes(12, 45, 95), On(12, 25, 1995),
                    "Backup Overdue  2  Days", nullptr, 1},
        OverdueCase{"BackupThreeDays", Bytes(12, 22, 95) + Bytes(12, 45, 95), On(12, 25, 1995),
                    "Backup Overdue  3  Days", nullptr, 2},
        OverdueCase{"DefragOnlyFourDays", Bytes(12, 32, 95) + Bytes(12, 21, 95), On(12, 25, 1995),
                    nullptr, "Defrag Overdue  4  Days", 3},
        OverdueCase{"BothDueToday", Bytes(12, 25, 95) + Bytes(12, 25, 95), On(12, 25, 1995),
                    "Backup Overdue  0  Days", "Defrag Overdue  0  Days", 0},
        OverdueCase{"ThreeAndFive", Bytes(12, 22, 95) + Bytes(12, 20, 95), On(12, 25, 1995),
                    "Backup Overdue  3  Days", "Defrag Overdue  5  Days", 8},
        // Day bytes past the month's end are due on the date they stand for.
        OverdueCase{"UnnormalisedDayDueOnItsDate", Bytes(1, 35, 95) + Bytes(1, 45, 95),
                    On(2, 4, 1995), "Backup Overdue  0  Days", nullptr, 0},
        OverdueCase{"UnnormalisedDayNotDueTheDayBefore", Bytes(1, 35, 95) + Bytes(2, 3, 95),
                    On(2, 3, 1995), nullptr, "Defrag Overdue  0  Days", 0},
        OverdueCase{"LeapFebruary", Bytes(2, 28, 96) + Bytes(3, 20, 96), On(3, 1, 1996),
                    "Backup Overdue  2  Days", nullptr, 1},
        OverdueCase{"CommonFebruary", Bytes(2, 28, 97) + Bytes(3, 20, 97), On(3, 1, 1997),
                    "Backup Overdue  1  Days", nullptr, 0},
        OverdueCase{"AcrossTheYearEnd", Bytes(12, 38, 95) + Bytes(12, 31, 95), On(1, 7, 1996),
                    "Backup Overdue  0  Days", "Defrag Overdue  7  Days", 7},
        // Codes 10 and 13 in date bytes are plain numbers; month 13 counts as January.
        OverdueCase{"DatesHoldingTenAndThirteen", Bytes(13, 10, 95) + Bytes(10, 13, 95),
                    On(1, 13, 1995), "Backup Overdue  3  Days", nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DailyCheckTest, OverdueScreenLayoutAfterThePromptScrolls) {
  WriteDataFile(Bytes(12, 22, 95) + Bytes(12, 20, 95));
  // Figures 3 and 5 give 8 beeps with 7 pauses between them; the key after that answers the
  // prompt.
  QuietPauses(7);
  terminal.Type("k");
  EXPECT_EQ(Run(commands::DailyCheck), "");

  // Every row down to 22 is asterisks or a notice, so nothing of the shell's row is left.
  for (int row = 1; row <= 22; ++row) {
    std::string expected = kStars;
    if (row == 10) expected = NoticeRow("Backup Overdue  3  Days");
    if (row == 15) expected = NoticeRow("Defrag Overdue  5  Days");
    EXPECT_EQ(terminal.ShownRow(row), expected) << "row " << row;
  }
  // Columns 1 to 24 and 48 to 77 of the notice row keep their asterisks.
  EXPECT_EQ(terminal.ShownRow(10).substr(0, 24), std::string(24, '*'));
  // Index 47 is column 48, the first one after the 23-character notice that starts in column 25.
  EXPECT_EQ(terminal.ShownRow(10).substr(47), std::string(30, '*'));
  // The prompt covers only the start of its row.
  EXPECT_EQ(terminal.ShownRow(23), "Press any Key to Continue" + std::string(52, '*'));
  EXPECT_EQ(terminal.ShownRow(24), "");
  EXPECT_EQ(terminal.ShownRow(25), "");
  EXPECT_EQ(terminal.shown.cursor_row, 24);
  EXPECT_EQ(terminal.shown.cursor_column, 1);
}

TEST_F(DailyCheckTest, SixByteFileEndsAfterTheKey) {
  // The file ends right after the two dates. The backup is due today, so there are 0 beeps and the
  // one read is the prompt's key; an empty alarm list is no error.
  WriteDataFile(Bytes(12, 25, 95) + Bytes(12, 45, 95));
  terminal.Type("k");
  EXPECT_EQ(Run(commands::DailyCheck), "");
  EXPECT_EQ(terminal.reads, 1);
  EXPECT_EQ(terminal.ShownRow(23), "Press any Key to Continue" + std::string(52, '*'));
  EXPECT_EQ(terminal.ShownRow(24), "");
}

TEST_F(DailyCheckTest, WaitsForAKeyBeforeTheAlarms) {
  WriteDataFile(Bytes(12, 25, 95) + Bytes(12, 45, 95) + Record(12, 1, 95, "Mom's Birthday"));
  terminal.Type("");  // the prompt's wait goes on through reads that give nothing
  terminal.Type("");
  terminal.Type("k");
  terminal.Type("\r");
  EXPECT_EQ(Run(commands::DailyCheck), "");
  // Two empty reads, the key, and the line that answers the alarm.
  EXPECT_EQ(terminal.reads, 4);
  ASSERT_EQ(terminal.screens_at_bells.size(), 1u);
  // The first due alarm is written on the row that the prompt's line end emptied.
  const platform::ScreenImage& at_bell = terminal.screens_at_bells[0];
  // The alarm was written on row 24 and its line end scrolled the screen by one, so the prompt
  // moved from row 23 to 22. The Enter typed at the alarm's own prompt scrolls once more, which
  // gives the rows 21 to 23 checked below.
  EXPECT_EQ(RowText(at_bell, 22), "Press any Key to Continue" + std::string(52, '*'));
  EXPECT_EQ(RowText(at_bell, 23), "Mom's Birthday");
  EXPECT_EQ(RowText(at_bell, 24), "");
  EXPECT_EQ(terminal.ShownRow(21), "Press any Key to Continue" + std::string(52, '*'));
  EXPECT_EQ(terminal.ShownRow(22), "Mom's Birthday");
  EXPECT_EQ(terminal.ShownRow(23), "?");
}

TEST_F(DailyCheckTest, ShowsDueAlarmsEachWithItsBeepAndWait) {
  // Four of the five records are due. An empty message still gets its row, bell and wait. The date
  // bytes 10 and 13 are also the codes of the line ends inside a record, so a reader that searched
  // for those codes before skipping the three date bytes would split the record dated 10/13 in the
  // wrong place.
  WriteDataFile(kNotDueHeader + Record(12, 24, 94, "A year ago") + Record(12, 26, 95, "Tomorrow") +
                Record(12, 25, 95, "") + Record(10, 13, 95, "Dated the 13th") +
                Record(12, 10, 95, "Dated the 10th"));
  for (int i = 0; i < 4; ++i) terminal.Type("\r");
  // Rows are compared without trailing blanks, so the prompt "? " shows as "?".
  EXPECT_EQ(Run(commands::DailyCheck), "");

  const std::vector<std::string> rows = {
      kShellRow, "A year ago", "?", "", "?", "Dated the 13th", "?", "Dated the 10th", "?",
  };
  for (int row = 1; row <= 12; ++row) {
    const std::size_t index = static_cast<std::size_t>(row - 1);
    EXPECT_EQ(terminal.ShownRow(row), index < rows.size() ? rows[index] : "") << "row " << row;
  }
  // Four alarms of two rows each, starting on row 2, leave the cursor on row 10.
  EXPECT_EQ(terminal.shown.cursor_row, 10);
  EXPECT_EQ(terminal.bells, 4);
  EXPECT_EQ(terminal.reads, 4);
  // Each record waits for its own line before the next one is shown.
  ASSERT_EQ(terminal.screens_at_bells.size(), 4u);
  for (std::size_t bell = 0; bell < 4; ++bell) {
    const platform::ScreenImage& screen = terminal.screens_at_bells[bell];
    // Text and prompt take one row each, so the texts stand on rows 2, 4, 6 and 8.
    const int text_row = static_cast<int>(2 + 2 * bell);
    EXPECT_EQ(RowText(screen, text_row), rows[static_cast<std::size_t>(text_row - 1)])
        << "bell " << bell;
    // The bell sounds after the text but before the "? " prompt is written.
    EXPECT_EQ(RowText(screen, text_row + 1), "") << "bell " << bell;
  }
}

TEST_F(DailyCheckTest, AlarmWaitAsksAgainForANonNumber) {
  WriteDataFile(kNotDueHeader + Record(12, 1, 95, "Pay rent"));
  // The wait takes a number: "y" is refused and asked for again, while Enter alone is accepted.
  // The message is not shown again and the bell is not repeated.
  terminal.Type("y\r");
  terminal.Type("\r");
  EXPECT_EQ(Run(commands::DailyCheck), "");
  EXPECT_EQ(terminal.ShownRow(2), "Pay rent");
  EXPECT_EQ(terminal.ShownRow(3), "? y");
  EXPECT_EQ(terminal.ShownRow(5), "Redo from start");
  EXPECT_EQ(terminal.ShownRow(6), "?");
  EXPECT_EQ(terminal.bells, 1);
}

TEST_F(DailyCheckTest, NoAlarmDueShowsNothing) {
  // 1 January 1996 has a smaller month and day than 25 December 1995, so the year must count first
  // for it to be in the future.
  WriteDataFile(kNotDueHeader + Record(12, 26, 95, "Tomorrow") + Record(1, 1, 96, "New Year"));
  EXPECT_EQ(Run(commands::DailyCheck), "");
  EXPECT_EQ(terminal.frames, 0);
  EXPECT_EQ(terminal.bells, 0);
  EXPECT_EQ(terminal.reads, 0);
}

// A file that breaks off inside a date. overdue_screen_first is true when the six header bytes are
// whole, so that the failure comes in the alarm pass, after the overdue screen and its key.
struct DamagedCase {
  const char* name;
  std::string content;
  bool overdue_screen_first;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DailyCheckDamagedTest : public DailyCheckTest,
                              public ::testing::WithParamInterface<DamagedCase> {};

// A short header fails before anything is drawn or read. With a whole header, the backup due today
// puts up its screen with 0 beeps, and the failure follows the key. The file stays as it was in
// both cases.
TEST_P(DailyCheckDamagedTest, FailsWhenTheMissingByteIsRead) {
  const DamagedCase& c = GetParam();
  WriteDataFile(c.content);
  if (c.overdue_screen_first) terminal.Type("k");
  EXPECT_EQ(Run(commands::DailyCheck), console::kIllegalFunctionCall);
  if (c.overdue_screen_first) {
    EXPECT_EQ(terminal.reads, 1);
    EXPECT_EQ(terminal.ShownRow(10), NoticeRow("Backup Overdue  0  Days"));
  } else {
    EXPECT_EQ(terminal.frames, 0);
    EXPECT_EQ(terminal.reads, 0);
  }
  EXPECT_EQ(terminal.bells, 0);
  EXPECT_EQ(ReadDataFile(), c.content);
}

// Three and five bytes cut the defrag date off before its month and before its year. Seven and
// eight bytes leave an alarm date without its day or its year.
INSTANTIATE_TEST_SUITE_P(
    Contents, DailyCheckDamagedTest,
    ::testing::Values(
        DamagedCase{"OneByte", std::string(1, '\x0c'), false},
        // The backup date is due, but its defrag date is cut off.
        DamagedCase{"ThreeBytes", Bytes(12, 25, 95), false},
        DamagedCase{"FiveBytes", Bytes(12, 25, 95) + "\x0c\x2d", false},
        DamagedCase{"SevenBytes", Bytes(12, 25, 95) + Bytes(12, 45, 95) + "\x0c", true},
        DamagedCase{"EightBytes", Bytes(12, 25, 95) + Bytes(12, 45, 95) + "\x0c\x01", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C while the beeps sound, or at the prompt after them, ends the run
// before any alarm is looked at.
TEST_F(DailyCheckTest, CtrlCAtTheOverdueScreenBreaks) {
  for (const int quiet_pauses : {1, 2}) {
    const std::string content =
        Bytes(12, 20, 95) + Bytes(12, 45, 95) + Record(12, 1, 95, "Mom's Birthday");
    WriteDataFile(content);
    // The count runs on from one run to the next, so it is cleared to make the expected value hold
    // for this run alone.
    terminal.bells = 0;
    QuietPauses(quiet_pauses);  // the backup is 5 days overdue: 4 beeps, 3 pauses
    terminal.Type("\x03");
    EXPECT_THROW(Run(commands::DailyCheck), console::Break) << quiet_pauses;
    // With 1 quiet pause the second pause gets Ctrl+C, after 2 beeps; with 2 it is the third
    // pause, after 3.
    EXPECT_EQ(terminal.bells, quiet_pauses + 1);
    EXPECT_EQ(ReadDataFile(), content);
  }
  // The backup is due today, so there is no series and Ctrl+C reaches the prompt itself. The alarm
  // of 1 December is due too, and the bell count of 0 below shows that it was not announced.
  WriteDataFile(Bytes(12, 25, 95) + Bytes(12, 45, 95) + Record(12, 1, 95, "Mom's Birthday"));
  terminal.bells = 0;
  terminal.Type("\x03");
  EXPECT_THROW(Run(commands::DailyCheck), console::Break);
  EXPECT_EQ(terminal.ShownRow(23), "Press any Key to Continue" + std::string(52, '*'));
  EXPECT_EQ(terminal.bells, 0);
}

// A hand-made header "111111" reads as 49 January 1949 twice.
TEST_F(DailyCheckTest, PlaceholderBeepsUntilAKey) {
  // 49 January 1949 is 18 February 1949, which lies 16904 days before this date. Both figures add
  // up to 33808 beeps, so a key must be able to cut the series short.
  Today(6, 1, 1995);
  WriteDataFile("111111");
  QuietPauses(2);
  terminal.Type("x");  // ends the series after the third beep, and the wait
  terminal.Type("k");  // for the alarm pass, which has nothing due: not read
  EXPECT_EQ(Run(commands::DailyCheck), "");
  EXPECT_EQ(terminal.bells, 3);
  // Two quiet pauses and the "x" in the third. The prompt takes no read of its own, since the key
  // that ends the series also answers it.
  EXPECT_EQ(terminal.reads, 3);
  // A five-digit figure makes the notice 27 characters long, so it covers columns 25 to 51.
  EXPECT_EQ(terminal.ShownRow(10), NoticeRow("Backup Overdue  16904  Days"));
  EXPECT_EQ(terminal.ShownRow(15), NoticeRow("Defrag Overdue  16904  Days"));
  EXPECT_EQ(terminal.ShownRow(23), "Press any Key to Continue" + std::string(52, '*'));
}

}  // namespace
