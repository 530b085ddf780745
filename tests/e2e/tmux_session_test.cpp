// The harness itself, against plain shell commands: a fault here would make
// every end-to-end test pass or fail for the wrong reason.
#include "tests/e2e/tmux_session.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The prompt "C:\> " fills five columns, so a cursor waiting right after it stands in column 6,
// counted from 1.
TEST(TmuxSessionTest, ReadsRowsPaddedAndTheCursorOneBased) {
  TmuxSession session;
  ASSERT_TRUE(session.Clear());
  // The closing echo ends the "  cd" line; without it the prompt would follow on row 3 instead of
  // starting row 4.
  ASSERT_TRUE(session.RunShell("printf 'ab\\n  cd'; echo"));
  EXPECT_EQ(session.Row(1), PaddedRow("C:\\> printf 'ab\\n  cd'; echo"));
  EXPECT_EQ(session.Row(2), PaddedRow("ab"));
  EXPECT_EQ(session.Row(3), PaddedRow("  cd"));
  EXPECT_EQ(session.Row(4), PaddedRow("C:\\> "));
  EXPECT_EQ(session.Row(25), PaddedRow(""));
  EXPECT_EQ(session.CursorRow(), 4);
  EXPECT_EQ(session.CursorColumn(), 6);
  EXPECT_EQ(session.Row(2).size(), 80u);
}

TEST(TmuxSessionTest, CountsEveryBellButNotTheEndOfATitle) {
  TmuxSession session;
  ASSERT_TRUE(session.RunShell("printf '\\a\\a'"));
  EXPECT_EQ(session.Bells(), 2);
  // Three bells in a row that tmux itself would merge, and an OSC title
  // that ends in BEL.
  ASSERT_TRUE(session.RunShell("printf '\\a\\e]0;title\\a\\a\\a'"));
  // The count runs on from the first command: 2, plus one bell before the title and two after it,
  // makes 5. The BEL that closes the title is left out.
  EXPECT_EQ(session.Bells(), 5);
}

TEST(TmuxSessionTest, TypesLiterallyIncludingATrailingSemicolon) {
  TmuxSession session;
  ASSERT_TRUE(session.Clear());
  // Sent as key names, F1 would become a function key, and tmux takes a semicolon at the end of an
  // argument as a command separator.
  ASSERT_TRUE(session.RunShell("echo \"$HOME\" 'F1' -x;"));
  EXPECT_EQ(session.Row(1), PaddedRow("C:\\> echo \"$HOME\" 'F1' -x;"));
  EXPECT_EQ(session.Row(2), PaddedRow(session.Home().string() + " F1 -x"));
}

TEST(TmuxSessionTest, KeepsTheExitStatusOfEachLine) {
  TmuxSession session;
  ASSERT_TRUE(session.RunShell("false"));
  // RunShell succeeds although the command failed, so a test that cares about the status has to
  // ask for it.
  EXPECT_EQ(session.LastExitStatus(), 1);
  ASSERT_TRUE(session.RunShell("true"));
  EXPECT_EQ(session.LastExitStatus(), 0);
}

TEST(TmuxSessionTest, FakesTheDateAndStartsInTheChosenDirectory) {
  TmuxSession session({.fake_date = "1995-12-25", .working_directory = "sub"});
  ASSERT_TRUE(session.Clear());
  ASSERT_TRUE(session.RunShell("date +%F; pwd; echo \"$LC_ALL $TERM\""));
  EXPECT_EQ(session.Row(2), PaddedRow("1995-12-25"));
  EXPECT_EQ(session.Row(3), PaddedRow((session.Home() / "sub").string()));
  EXPECT_EQ(session.Row(4), PaddedRow("C.UTF-8 tmux-256color"));
}

TEST(TmuxSessionTest, MovesThePromptToTheBottomRow) {
  TmuxSession session;
  ASSERT_TRUE(session.MoveToBottomRow());
  ASSERT_TRUE(session.RunShell("echo bottom"));
  // The line is typed on row 25. Its newline and the one after the output each scroll the screen,
  // which leaves the output on row 24 and the prompt on row 25.
  EXPECT_EQ(session.Row(24), PaddedRow("bottom"));
  EXPECT_EQ(session.Row(25), PaddedRow("C:\\> "));
}

TEST(TmuxSessionTest, OwnPromptIsWaitedFor) {
  TmuxSession session;
  ASSERT_TRUE(session.SetPrompt("xyz"));
  ASSERT_TRUE(session.RunShell("echo done"));
  EXPECT_EQ(session.Row(session.CursorRow()), PaddedRow("xyz"));
}

TEST(TmuxSessionTest, AProgramThatDoesNotEndFailsTheWaitInsteadOfHanging) {
  TmuxSession session;
  // TypeLine does not wait for the prompt, which lets the test set its own short limit.
  session.TypeLine("sleep 60");
  const testing::AssertionResult waited = session.WaitForPrompt(std::chrono::milliseconds(300));
  EXPECT_FALSE(waited);
  EXPECT_NE(std::string(waited.message()).find("running sleep"), std::string::npos)
      << waited.message();
  // The destructor still ends the server with the sleep in it.
}

TEST(TmuxSessionTest, AShellThatDiesFailsTheWaitAtOnce) {
  TmuxSession session;
  session.TypeLine("exit 3");
  const testing::AssertionResult waited = session.WaitForPrompt(std::chrono::seconds(30));
  EXPECT_FALSE(waited);
  EXPECT_NE(std::string(waited.message()).find("the shell died"), std::string::npos)
      << waited.message();
}

TEST(TmuxSessionTest, DataFileIsReadAndWrittenInHome) {
  TmuxSession session;
  EXPECT_EQ(session.DataFile(), std::nullopt);
  // NUL, line feed, carriage return and 255 would show up a text conversion or a string cut at the
  // first zero.
  session.WriteDataFile(Bytes({0, 10, 13, 255}));
  EXPECT_EQ(session.DataFile(), Bytes({0, 10, 13, 255}));
  // The shell measures the file itself, which proves that its ~ and the harness's home are one
  // directory.
  ASSERT_TRUE(session.RunShell("test $(stat -c %s ~/nextdate.dat) = 4"));
  EXPECT_EQ(session.LastExitStatus(), 0);
}

}  // namespace
}  // namespace e2e
