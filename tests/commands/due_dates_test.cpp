/*
 * Runs the three due-date commands on a prepared data file with a fake terminal and clock, then
 * compares the file byte for byte and the screen row by row. Bytes 1 to 3 of the file hold the
 * backup date and bytes 4 to 6 the defrag date, each as month, day and year less 1900, with the
 * alarm records behind them. The file has to be written before Run, except where the year does not
 * fit a byte and the test needs it absent. Parameterized suites vary the command, the file length
 * and the year over the same fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/failure.h"
#include "tests/support/command_fixture.h"
#include "tests/support/data_file_bytes.h"

namespace {

using testing_support::Bytes;
using testing_support::CommandFixture;
using testing_support::Header;
using testing_support::Record;

// Screen rows are compared with these texts character for character, so a change to a command's
// wording has to be made here too.
constexpr const char* kBackupMessage = "Backup Date Succesfully Modified to 7 Days from Today";
constexpr const char* kDefragMessage = "Defrag Date Succesfully Modified to 20 Days from Today";

// Two alarm records, the second with an empty text.
const std::string kAlarms = Record(12, 10, 95, "Mom's Birthday") + Record(1, 13, 96, "");
// Every byte differs from the new triples below, so a command that touches the wrong half, or
// skips a byte of its own half, fails the file comparison.
const std::string kOldHeader = Header(Bytes(3, 40, 94), Bytes(4, 41, 94));

// 25 December 1995, the fixture's date, plus 7 and plus 20 days.
const std::string kBackup = Bytes(12, 32, 95);
const std::string kDefrag = Bytes(12, 45, 95);

constexpr const char* kShellRow = "C:\\>pelmo";

// The shell's prompt stays on row 1 until the command clears the screen.
class DueDatesTest : public CommandFixture {
 protected:
  DueDatesTest() { terminal.StartWithRow(1, kShellRow, 2); }
};

TEST_F(DueDatesTest, BackupRewritesOnlyTheBackupDate) {
  WriteDataFile(kOldHeader + kAlarms);
  EXPECT_EQ(Run(commands::SetBackupDueDate), "");
  // From offset 3 on, the old header holds the defrag triple, which has to survive together with
  // the alarms.
  EXPECT_EQ(ReadDataFile(), kBackup + kOldHeader.substr(3) + kAlarms);
  EXPECT_EQ(terminal.ShownRow(1), kBackupMessage);
  EXPECT_EQ(terminal.ShownRow(2), "");
  EXPECT_EQ(terminal.shown.cursor_row, 2);
}

TEST_F(DueDatesTest, DefragRewritesOnlyTheDefragDate) {
  WriteDataFile(kOldHeader + kAlarms);
  EXPECT_EQ(Run(commands::SetDefragDueDate), "");
  EXPECT_EQ(ReadDataFile(), kOldHeader.substr(0, 3) + kDefrag + kAlarms);
  EXPECT_EQ(terminal.ShownRow(1), kDefragMessage);
  EXPECT_EQ(terminal.ShownRow(2), "");
  EXPECT_EQ(terminal.shown.cursor_row, 2);
}

TEST_F(DueDatesTest, BothRewritesTheHeaderAndShowsBothMessages) {
  WriteDataFile(kOldHeader + kAlarms);
  EXPECT_EQ(Run(commands::SetBothDueDates), "");
  EXPECT_EQ(ReadDataFile(), kBackup + kDefrag + kAlarms);
  EXPECT_EQ(terminal.ShownRow(1), kBackupMessage);
  EXPECT_EQ(terminal.ShownRow(2), kDefragMessage);
  EXPECT_EQ(terminal.ShownRow(3), "");
  EXPECT_EQ(terminal.shown.cursor_row, 3);
}

TEST_F(DueDatesTest, BothGivesTheFirstRunPlaceholderItsDates) {
  // Six characters fill exactly the two triples with no alarm behind them, so the whole content is
  // replaced and the length stays six.
  WriteDataFile("111111");
  EXPECT_EQ(Run(commands::SetBothDueDates), "");
  EXPECT_EQ(ReadDataFile(), kBackup + kDefrag);
}

TEST_F(DueDatesTest, BothReadsTodayOnce) {
  // A clock that moves on a day each time it is read.
  struct SteppingClock : platform::Clock {
    // The first read gives the 25th; a second would give the 26th and turn the defrag triple into
    // 12, 46, 95.
    platform::LocalDate Today() override { return platform::LocalDate{12, day++, 1995}; }
    int day = 25;
  } stepping;
  // The command takes no arguments, so the stepping clock can reach it only through this object,
  // which has to be constructed before Run and outlive it.
  const platform::Services stepping_services(terminal, file_system, stepping);
  WriteDataFile("111111");
  EXPECT_EQ(Run(commands::SetBothDueDates), "");
  EXPECT_EQ(ReadDataFile(), kBackup + kDefrag);
}

struct BeepCase {
  const char* name;
  void (*entry)();
  const char* top_row_at_beep;  // what row 1 showed when the bell rang
};

class DueDatesBeepTest : public DueDatesTest, public ::testing::WithParamInterface<BeepCase> {};

TEST_P(DueDatesBeepTest, BeepsOnceAtItsPlaceAroundTheClear) {
  WriteDataFile("111111");
  EXPECT_EQ(Run(GetParam().entry), "");
  EXPECT_EQ(terminal.bells, 1);
  // Fatal on a mismatch, because the next check indexes the first saved screen.
  ASSERT_EQ(terminal.screens_at_bells.size(), 1u);
  EXPECT_EQ(testing_support::RowText(terminal.screens_at_bells[0], 1), GetParam().top_row_at_beep);
}

// B and D beep before they clear the screen, 2 after it.
INSTANTIATE_TEST_SUITE_P(
    Commands, DueDatesBeepTest,
    ::testing::Values(BeepCase{"Backup", commands::SetBackupDueDate, kShellRow},
                      BeepCase{"Defrag", commands::SetDefragDueDate, kShellRow},
                      BeepCase{"Both", commands::SetBothDueDates, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Contents too short for a whole due header, as in a damaged data file.
struct ShortCase {
  const char* name;
  void (*entry)();
  int length;
  std::string after;  // the file afterwards; empty with a failure
  bool fails;
};

class DueDatesShortFileTest : public DueDatesTest,
                              public ::testing::WithParamInterface<ShortCase> {};

// A command replaces only bytes the file already has and never lengthens it. It fails when not
// even the first byte of a date it has to set is there.
TEST_P(DueDatesShortFileTest, KeepsTheLengthOrFailsBeforeSaving) {
  const ShortCase& c = GetParam();
  const std::string before = std::string("abcde").substr(0, static_cast<std::size_t>(c.length));
  WriteDataFile(before);
  const std::string failure = Run(c.entry);
  if (c.fails) {
    EXPECT_EQ(failure, console::kIllegalFunctionCall);
    // A failing run has to stop before it saves, rings or draws, so the old bytes, no bell and no
    // frame are all checked.
    EXPECT_EQ(ReadDataFile(), before);
    EXPECT_EQ(terminal.bells, 0);
    EXPECT_EQ(terminal.frames, 0);
  } else {
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadDataFile(), c.after);
  }
}

std::string Prefix(const std::string& bytes, int length) {
  return bytes.substr(0, static_cast<std::size_t>(length));
}

// Backup needs one byte, while Defrag and Both need four, because the defrag date starts at the
// fourth. With "abcd", Defrag keeps "abc" and stores only its month byte. Both at length 1 or 3
// fails although backup bytes would fit, and those bytes stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DueDatesShortFileTest,
    ::testing::Values(
        ShortCase{"B0", commands::SetBackupDueDate, 0, "", true},
        ShortCase{"B1", commands::SetBackupDueDate, 1, Prefix(kBackup, 1), false},
        ShortCase{"B2", commands::SetBackupDueDate, 2, Prefix(kBackup, 2), false},
        ShortCase{"B3", commands::SetBackupDueDate, 3, kBackup, false},
        ShortCase{"B5", commands::SetBackupDueDate, 5, kBackup + "de", false},
        ShortCase{"D0", commands::SetDefragDueDate, 0, "", true},
        ShortCase{"D3", commands::SetDefragDueDate, 3, "", true},
        ShortCase{"D4", commands::SetDefragDueDate, 4, "abc" + Prefix(kDefrag, 1), false},
        ShortCase{"D5", commands::SetDefragDueDate, 5, "abc" + Prefix(kDefrag, 2), false},
        ShortCase{"Both0", commands::SetBothDueDates, 0, "", true},
        ShortCase{"Both1", commands::SetBothDueDates, 1, "", true},
        ShortCase{"Both3", commands::SetBothDueDates, 3, "", true},
        ShortCase{"Both4", commands::SetBothDueDates, 4, kBackup + Prefix(kDefrag, 1), false},
        ShortCase{"Both5", commands::SetBothDueDates, 5, kBackup + Prefix(kDefrag, 2), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct YearCase {
  const char* name;
  void (*entry)();
  int year;
};

class DueDatesYearTest : public DueDatesTest, public ::testing::WithParamInterface<YearCase> {};

// The triple is made before the data file is opened: an open would create it.
TEST_P(DueDatesYearTest, AYearNoByteHoldsFailsBeforeTheFileIsOpened) {
  clock.date = platform::LocalDate{1, 1, GetParam().year};
  EXPECT_EQ(Run(GetParam().entry), console::kIllegalFunctionCall);
  // The test writes no data file, so one found here could only have been created by the command.
  EXPECT_FALSE(DataFileExists());
  EXPECT_EQ(terminal.bells, 0);
  EXPECT_EQ(terminal.frames, 0);
}

// The years lie just outside one byte: 2156 - 1900 is 256, and 1899 - 1900 is -1.
INSTANTIATE_TEST_SUITE_P(Years, DueDatesYearTest,
                         ::testing::Values(YearCase{"Backup2156", commands::SetBackupDueDate, 2156},
                                           YearCase{"Defrag2156", commands::SetDefragDueDate, 2156},
                                           YearCase{"Both2156", commands::SetBothDueDates, 2156},
                                           YearCase{"Both1899", commands::SetBothDueDates, 1899}),
                         [](const auto& info) { return std::string(info.param.name); });

// 2155 - 1900 is 255, the largest byte. From 1 June the days become 1 + 7 = 8 and 1 + 20 = 21.
TEST_F(DueDatesTest, TheLastYearAByteHoldsIsStored) {
  clock.date = platform::LocalDate{6, 1, 2155};
  WriteDataFile("111111");
  EXPECT_EQ(Run(commands::SetBothDueDates), "");
  EXPECT_EQ(ReadDataFile(), Bytes(6, 8, 255) + Bytes(6, 21, 255));
}

}  // namespace
