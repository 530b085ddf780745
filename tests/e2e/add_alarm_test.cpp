// The real program typed as "pelmo a": the date and message entry, a refused
// date and the new start, the line rules at the message prompt, a negative
// date refused, Ctrl+C at a prompt, and an alarm of this century's December
// that waits for its day.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";
constexpr const char* kDatePrompt = "Input Date for Alarm to Trigger";
constexpr const char* kDateFormat = "Required Format - xx/xx/xx";
constexpr const char* kFormatError = "Error in Date Format, Press any key to retry";
constexpr const char* kMessagePrompt =
    "Input Message Associated with Alarm, Example : Mom's Birthday";
constexpr const char* kHitAnyKey = "Hit any key to return to system";

// Due dates in 1996 and one alarm dated the 10th, a day byte equal to LF.
const std::string kOldContent =
    Bytes({1, 27, 96, 2, 9, 96}) + Bytes({5, 10, 96, 10, 13, 'M', 'o', 'm', 10, 13});

// The line input's "? " stands alone on row, with the cursor after it.
testing::AssertionResult WaitForLineInput(TmuxSession& session, int row) {
  return session.WaitFor("line input on row " + std::to_string(row), [row](const PaneState& pane) {
    return pane.rows[static_cast<std::size_t>(row - 1)] == PaddedRow("? ") &&
           pane.cursor_row == row && pane.cursor_column == 3;
  });
}

// Starts "pelmo a" over kOldContent and waits at the date prompt.
class AddAlarmEndToEnd : public testing::Test {
 protected:
  AddAlarmEndToEnd() : session({.fake_date = "1995-12-25", .working_directory = ""}) {}

  void SetUp() override {
    session.WriteDataFile(kOldContent);
    session.TypeLine("pelmo a");
    ASSERT_TRUE(WaitForLineInput(session, 3));
    EXPECT_EQ(session.Row(1), PaddedRow(kDatePrompt));
    EXPECT_EQ(session.Row(2), PaddedRow(kDateFormat));
    ExpectBlankFrom(session, 4);
  }

  // A date that passes, then the wait at the message prompt.
  void EnterDate(const std::string& date) {
    session.TypeLine(date);
    ASSERT_TRUE(WaitForLineInput(session, 5));
    EXPECT_EQ(session.Row(3), PaddedRow("? " + date));
    EXPECT_EQ(session.Row(4), PaddedRow(kMessagePrompt));
  }

  TmuxSession session;
};

TEST_F(AddAlarmEndToEnd, ARefusedDateStartsAgainAfterAnyKeyAndTheAlarmIsAppended) {
  session.TypeLine("12/25/00");
  ASSERT_TRUE(session.WaitFor("the format message", [](const PaneState& pane) {
    return pane.rows[3] == PaddedRow(kFormatError) && pane.cursor_row == 5 &&
           pane.cursor_column == 1;
  })) << session.Dump();
  EXPECT_EQ(session.Row(3), PaddedRow("? 12/25/00"));
  EXPECT_EQ(session.State().command, "pelmo") << "the run must wait for the key";

  // A cursor key, without Enter, ends the wait and leaves nothing behind in
  // the next line input.
  session.Key("Down");
  ASSERT_TRUE(WaitForLineInput(session, 3)) << session.Dump();
  EXPECT_EQ(session.Row(1), PaddedRow(kDatePrompt));
  EXPECT_EQ(session.Row(2), PaddedRow(kDateFormat));
  ExpectBlankFrom(session, 4);

  EnterDate("12/25/95");
  session.TypeLine("Mom's Birthday");
  ASSERT_TRUE(RunEnds(session));

  EXPECT_EQ(session.DataFile(), kOldContent + Record(12, 25, 95, "Mom's Birthday"));
  EXPECT_EQ(session.Row(5), PaddedRow("? Mom's Birthday"));
  EXPECT_EQ(session.Row(6), PaddedRow(kPrompt)) << "no message follows the save";
}

TEST_F(AddAlarmEndToEnd, AMessageWithACommaIsAcceptedOnlyInsideQuotes) {
  EnterDate("2/14/96");
  session.TypeLine("Call Bob, 5pm");
  ASSERT_TRUE(WaitForLineInput(session, 8)) << session.Dump();
  EXPECT_EQ(session.Row(5), PaddedRow("? Call Bob, 5pm"));
  EXPECT_EQ(session.Row(6), PaddedRow(""));
  EXPECT_EQ(session.Row(7), PaddedRow("Redo from start"));
  EXPECT_EQ(session.DataFile(), kOldContent);

  session.TypeLine("\"Call Bob, 5pm\"");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOldContent + Record(2, 14, 96, "Call Bob, 5pm"));
}

// A field that rounds below 1 is refused before the message is asked.
TEST_F(AddAlarmEndToEnd, ANegativeDateIsRefusedAtOnce) {
  session.TypeLine("-1/25/95");
  ASSERT_TRUE(session.WaitFor("the format message", [](const PaneState& pane) {
    return pane.rows[3] == PaddedRow(kFormatError) && pane.cursor_row == 5;
  })) << session.Dump();
  EXPECT_EQ(session.Row(3), PaddedRow("? -1/25/95"));
  ExpectBlankFrom(session, 5);

  session.Type("q");
  ASSERT_TRUE(WaitForLineInput(session, 3)) << session.Dump();
  EnterDate("12/25/95");
  session.TypeLine("Mom's Birthday");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOldContent + Record(12, 25, 95, "Mom's Birthday"));
}

TEST_F(AddAlarmEndToEnd, CtrlCAtTheDatePromptLeavesTheFile) {
  session.Type("12/2");
  ASSERT_TRUE(session.WaitForText("? 12/2"));
  session.Key("C-c");
  ASSERT_TRUE(session.WaitForText(kHitAnyKey)) << session.Dump();
  EXPECT_EQ(session.Row(3), PaddedRow("? 12/2*Break*"));
  EXPECT_EQ(session.Row(4), PaddedRow(kHitAnyKey));
  EXPECT_EQ(session.State().command, "pelmo") << "the run must wait for the key";

  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOldContent);
}

TEST_F(AddAlarmEndToEnd, CtrlCAtTheMessagePromptLeavesTheFile) {
  EnterDate("12/25/95");
  session.Type("Mom");
  ASSERT_TRUE(session.WaitForText("? Mom"));
  session.Key("C-c");
  ASSERT_TRUE(session.WaitForText(kHitAnyKey)) << session.Dump();
  EXPECT_EQ(session.Row(5), PaddedRow("? Mom*Break*"));
  EXPECT_EQ(session.Row(6), PaddedRow(kHitAnyKey));

  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOldContent);
}

// Entered on 22 December 2026, "12/25/26" is this Christmas: not due today,
// listed with its year counted from 1900 like the due dates, and shown on its
// day.
TEST(AlarmYearEndToEnd, AnAlarmForThisDecemberWaitsForItsDay) {
  const std::string header = Bytes({1, 5, 127, 1, 18, 127});  // due in January 2027
  const std::string christmas = Record(12, 25, 126, "Christmas");
  {
    TmuxSession session({.fake_date = "2026-12-22"});
    session.WriteDataFile(header);
    session.TypeLine("pelmo a");
    ASSERT_TRUE(WaitForLineInput(session, 3));
    session.TypeLine("12/25/26");
    ASSERT_TRUE(WaitForLineInput(session, 5));
    session.TypeLine("Christmas");
    ASSERT_TRUE(RunEnds(session));
    EXPECT_EQ(session.DataFile(), header + christmas);

    ASSERT_TRUE(session.Clear());
    session.TypeLine("pelmo");
    ASSERT_TRUE(RunEnds(session));
    EXPECT_EQ(session.Row(2), PaddedRow(kPrompt)) << "nothing is due today\n" << session.Dump();
    EXPECT_EQ(session.Bells(), 0);

    ASSERT_TRUE(session.Clear());
    session.TypeLine("pelmo v");
    ASSERT_TRUE(RunEnds(session));
    EXPECT_EQ(session.Row(1), PaddedRow("Next Scheduled Backup Date =  1 / 5 / 127"));
    EXPECT_EQ(session.Row(6), PaddedRow(" 12 / 25 / 126  Christmas")) << session.Dump();
  }

  TmuxSession session({.fake_date = "2026-12-25"});
  session.WriteDataFile(header + christmas);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo");
  ASSERT_TRUE(WaitForLineInput(session, 3)) << session.Dump();
  EXPECT_EQ(session.Row(2), PaddedRow("Christmas"));
  session.Key("Enter");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Bells(), 1);
  EXPECT_EQ(session.DataFile(), header + christmas);
}

}  // namespace
}  // namespace e2e
