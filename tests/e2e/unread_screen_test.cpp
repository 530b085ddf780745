// The real program typed in the pane with tmux and GNU screen hidden from it,
// as on a terminal whose screen cannot be read back: the command is then its
// first argument. Where the screen can be read, it still decides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";
const std::string kUnread = "env -u TMUX -u TMUX_PANE -u STY -u WINDOW ";

// Backup due 2 February 1995, defrag due 17 February 1995; one alarm.
const std::string kContent = Bytes({2, 2, 95, 2, 17, 95}) + Record(1, 5, 96, "Mom's Birthday");
const std::vector<std::string> kListing = {
    "Next Scheduled Backup Date =  2 / 2 / 95",
    "Next Scheduled Defrag Date =  2 / 17 / 95",
    "",
    "Scheduled Alarms",
    "",
    " 1 / 5 / 96  Mom's Birthday",
    "",
    "No More Alarms on Record",
};

class UnreadScreenEndToEnd : public testing::Test {
 protected:
  // Types line on row 1 of a cleared pane and waits for the run's end.
  void Run(const std::string& line) {
    ASSERT_TRUE(session.Clear());
    session.TypeLine(line);
    ASSERT_TRUE(RunEnds(session));
  }

  // rows from row 1, the prompt below them, blanks below that.
  void ExpectScreen(std::vector<std::string> rows, const std::string& prompt = kPrompt) {
    rows.push_back(prompt);
    ExpectRows(session, rows);
  }

  TmuxSession session;
};

TEST_F(UnreadScreenEndToEnd, ListingFromTheFirstArgument) {
  session.WriteDataFile(kContent);
  Run(kUnread + "pelmo V");
  ExpectScreen(kListing);
  EXPECT_EQ(session.DataFile(), kContent);
}

TEST_F(UnreadScreenEndToEnd, HelpFromTheFirstArgumentInLowerCase) {
  session.WriteDataFile(kContent);
  Run(kUnread + "pelmo h");
  ExpectScreen(HelpLines());
  EXPECT_EQ(session.DataFile(), kContent);
}

// Without an argument the word is empty: the daily check, whose alarm comes
// below the command line, where the terminal's cursor report puts it.
TEST_F(UnreadScreenEndToEnd, NoArgumentIsTheDailyCheck) {
  const std::string content = Bytes({12, 31, 199, 12, 31, 199}) + Record(1, 5, 96, "Mom's Birthday");
  session.WriteDataFile(content);
  ASSERT_TRUE(session.Clear());
  ASSERT_TRUE(session.RunShell("echo one"));
  session.TypeLine(kUnread + "pelmo");
  ASSERT_TRUE(session.WaitFor("the alarm's line input", [](const PaneState& pane) {
    return pane.rows[4] == PaddedRow("? ") && pane.cursor_row == 5 && pane.cursor_column == 3;
  }));
  session.Key("Enter");
  ASSERT_TRUE(RunEnds(session));
  ExpectScreen({kPrompt + "echo one", "one", kPrompt + kUnread + "pelmo",
                "Mom's Birthday", "? "});
  EXPECT_EQ(session.Bells(), 1);
  EXPECT_EQ(session.DataFile(), content);
}

// With a prompt without a blank the screen's word is the second argument:
// V is listed, although the first argument is H.
TEST_F(UnreadScreenEndToEnd, ScreenThatCanBeReadWinsOverTheArgument) {
  session.WriteDataFile(kContent);
  ASSERT_TRUE(session.SetPrompt("C:\\>"));
  Run("pelmo H V");
  ExpectScreen(kListing, "C:\\>");
}

}  // namespace
}  // namespace e2e
