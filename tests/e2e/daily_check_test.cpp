// The real program typed as a plain "pelmo" on a faked date: the overdue
// screen and its bells, due alarms below the command line, the endless beeps
// of a hand-made "111111" header cut short, and the failure reports of
// damaged data files.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";
const std::string kStars(77, '*');
const std::string kPressAnyKey = "Press any Key to Continue";

// A notice over the asterisks from column 25.
std::string NoticeRow(const std::string& notice) {
  std::string row = kStars;
  row.replace(24, notice.size(), notice);
  return row;
}

// The prompt over the start of the asterisk row it was written on.
const std::string kPromptRow = kPressAnyKey + std::string(52, '*');

// The overdue screen waits for its key: prompt on row 23, cursor below it.
testing::AssertionResult WaitForOverduePrompt(TmuxSession& session,
                                              std::chrono::milliseconds timeout = kWaitTimeout) {
  return session.WaitFor(
      "the overdue screen's prompt",
      [](const PaneState& pane) {
        return pane.rows[22] == PaddedRow(kPromptRow) && pane.cursor_row == 24 &&
               pane.cursor_column == 1;
      },
      timeout);
}

// The overdue screen after its scroll, rows 1 to 25, for notices on rows 10 and 15.
std::vector<std::string> OverdueScreen(const std::string& row10, const std::string& row15) {
  std::vector<std::string> rows(22, kStars);
  rows[9] = row10;
  rows[14] = row15;
  rows.push_back(kPromptRow);
  return rows;
}

TEST(DailyCheckEndToEnd, OverdueScreenCellByCellWithItsBells) {
  TmuxSession session({.fake_date = "1995-12-25"});
  const std::string header = Bytes({12, 22, 95, 12, 20, 95});  // 3 and 5 days overdue
  session.WriteDataFile(header);

  session.TypeLine("pelmo");
  ASSERT_TRUE(
      session.WaitFor("eight bells", [&](const PaneState&) { return session.Bells() >= 8; }));
  ASSERT_TRUE(WaitForOverduePrompt(session));
  ExpectRows(session, OverdueScreen(NoticeRow("Backup Overdue  3  Days"),
                                    NoticeRow("Defrag Overdue  5  Days")));
  EXPECT_EQ(session.State().command, "pelmo") << "the run must wait for the key";

  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Bells(), 8);
  EXPECT_EQ(session.Row(23), PaddedRow(kPromptRow));
  EXPECT_EQ(session.Row(24), PaddedRow(kPrompt)) << "the key is not left for the shell";
  EXPECT_EQ(session.DataFile(), header);
}

TEST(DailyCheckEndToEnd, NothingDueLeavesTheScreenAsItWas) {
  TmuxSession session({.fake_date = "1995-12-25"});
  const std::string content =
      Bytes({12, 32, 95, 12, 45, 95}) + Record(12, 26, 95, "Tomorrow") + Record(1, 1, 96, "Later");
  session.WriteDataFile(content);
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo");
  ASSERT_TRUE(RunEnds(session));
  ExpectRows(session, {kPrompt + "pelmo", kPrompt});
  EXPECT_EQ(session.Bells(), 0);
  EXPECT_EQ(session.DataFile(), content);
}

TEST(DailyCheckEndToEnd, DueAlarmShowsBelowTheCommandAndWaitsForEnter) {
  TmuxSession session({.fake_date = "1995-12-25"});
  const std::string content = Bytes({12, 32, 95, 12, 45, 95}) +
                              Record(12, 25, 95, "Mom's Birthday") + Record(12, 26, 95, "Tomorrow");
  session.WriteDataFile(content);
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo");
  ASSERT_TRUE(session.WaitFor("the alarm's line input", [](const PaneState& pane) {
    return pane.rows[2] == PaddedRow("? ") && pane.cursor_row == 3 && pane.cursor_column == 3;
  }));
  ExpectRows(session, {kPrompt + "pelmo", "Mom's Birthday", "? "});
  EXPECT_EQ(session.State().command, "pelmo");

  session.Key("Enter");
  ASSERT_TRUE(RunEnds(session));
  ExpectRows(session, {kPrompt + "pelmo", "Mom's Birthday", "? ", kPrompt});
  EXPECT_EQ(session.Bells(), 1);
  EXPECT_EQ(session.DataFile(), content);
}

// "111111" reads as 49 January 1949 twice: on 1 June 1995 that is 33,808
// beeps. From the first one on the prompt says that a key ends them, and
// that key is the one it asks for.
TEST(DailyCheckEndToEnd, PlaceholderBeepsUntilAKeyIsPressed) {
  TmuxSession session({.fake_date = "1995-06-01"});
  session.WriteDataFile("111111");

  session.TypeLine("pelmo");
  ASSERT_TRUE(
      session.WaitFor("the first bell", [&](const PaneState&) { return session.Bells() >= 1; }));
  ASSERT_TRUE(WaitForOverduePrompt(session));
  ExpectRows(session, OverdueScreen(NoticeRow("Backup Overdue  16904  Days"),
                                    NoticeRow("Defrag Overdue  16904  Days")));
  ASSERT_TRUE(
      session.WaitFor("three bells", [&](const PaneState&) { return session.Bells() >= 3; }));
  EXPECT_EQ(session.State().command, "pelmo") << "still beeping";

  session.Type("x");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_GE(session.Bells(), 3);
  EXPECT_LT(session.Bells(), 100);
  EXPECT_EQ(session.DataFile(), "111111");
}

// --- Damaged data files: the failure report ---------------------------------

const std::regex kReportPattern(
    "(Illegal function call|Overflow) in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *");

std::string ReportMessage(const std::string& row) {
  std::smatch match;
  return std::regex_match(row, match, kReportPattern) ? match[1].str() : "no report: " + row;
}

struct DamagedCase {
  const char* name;
  std::string content;
  const char* message;
};

class DailyCheckDamagedEndToEnd : public testing::TestWithParam<DamagedCase> {};

// Nothing is on the screen before the report: the header's bytes fail as they
// are read, or the file is refused as it is loaded.
TEST_P(DailyCheckDamagedEndToEnd, ReportsBeforeAnyOutput) {
  const DamagedCase& c = GetParam();
  TmuxSession session({.fake_date = "1995-12-25"});
  session.WriteDataFile(c.content);
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system"));
  const std::vector<std::string> screen = session.Screen();
  EXPECT_EQ(screen[0], PaddedRow(kPrompt + "pelmo"));
  EXPECT_EQ(screen[1], PaddedRow(""));
  EXPECT_EQ(ReportMessage(screen[2]), c.message) << session.Dump();
  EXPECT_EQ(screen[3], PaddedRow(""));
  EXPECT_EQ(screen[4], PaddedRow("Hit any key to return to system"));

  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  // A failure of the file says on stderr which file and why, once the
  // terminal is back.
  const int prompt_row = std::string(c.message) == "Overflow" ? 7 : 6;
  if (prompt_row == 7) {
    EXPECT_EQ(session.Row(6), PaddedRow("pelmo: " + session.Home().string() +
                                        "/nextdate.dat: Overflow (over 32,767 bytes)"));
  }
  EXPECT_EQ(session.Row(prompt_row), PaddedRow(kPrompt));
  EXPECT_EQ(session.Bells(), 0);
  EXPECT_EQ(session.DataFile(), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    DailyCheck, DailyCheckDamagedEndToEnd,
    testing::Values(
        // The backup date alone, and due: the defrag date is missing.
        DamagedCase{"ThreeBytes", Bytes({12, 25, 95}), "Illegal function call"},
        DamagedCase{"OneByteTooLong", Bytes({12, 25, 95, 12, 45, 95}) + std::string(32762, 'a'),
                    "Overflow"}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// An alarm area of one byte fails in the alarm pass, after the overdue
// screen has had its key.
TEST(DailyCheckEndToEnd, SevenByteFileReportsAfterTheOverdueScreen) {
  TmuxSession session({.fake_date = "1995-12-25"});
  const std::string content = Bytes({12, 25, 95, 12, 45, 95, 12});
  session.WriteDataFile(content);

  session.TypeLine("pelmo");
  ASSERT_TRUE(WaitForOverduePrompt(session));
  session.Type("q");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system"));

  // A line end, the report, a line end, a line end and the request, each
  // scrolling the window once more.
  const std::vector<std::string> screen = session.Screen();
  EXPECT_EQ(screen[6], PaddedRow(NoticeRow("Backup Overdue  0  Days"))) << session.Dump();
  EXPECT_EQ(screen[19], PaddedRow(kPromptRow));
  EXPECT_EQ(screen[20], PaddedRow(""));
  EXPECT_EQ(ReportMessage(screen[21]), "Illegal function call") << session.Dump();
  EXPECT_EQ(screen[22], PaddedRow(""));
  EXPECT_EQ(screen[23], PaddedRow("Hit any key to return to system"));

  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Bells(), 0);
  EXPECT_EQ(session.DataFile(), content);
}

}  // namespace
}  // namespace e2e
