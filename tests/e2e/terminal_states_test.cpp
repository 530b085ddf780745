// The terminal in the states a user puts it in while the program waits: the
// job stopped and continued, a signal that ends it under a shell that restores
// nothing, the pane resized, and a pane smaller than the screen; and a run
// with nothing to show, which leaves the terminal alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";
constexpr const char* kDatePrompt = "Input Date for Alarm to Trigger";
constexpr const char* kMessagePrompt =
    "Input Message Associated with Alarm, Example : Mom's Birthday";
const std::string kReviewPrompt =
    "Press E to remove this Alarm, or press any Other key to leave in place";
const std::string kStars(77, '*');
const std::string kPromptRow = "Press any Key to Continue" + std::string(52, '*');

const std::string kHeader = Bytes({1, 27, 96, 2, 9, 96});
const std::string kOldContent = kHeader + Record(5, 10, 96, "Mom");

testing::AssertionResult WaitForDatePrompt(TmuxSession& session) {
  return session.WaitFor("the date prompt", [](const PaneState& pane) {
    return pane.rows[0] == PaddedRow(kDatePrompt) && pane.rows[2] == PaddedRow("? ") &&
           pane.cursor_row == 3 && pane.cursor_column == 3;
  });
}

// The pane shows exactly these rows, with the cursor there, and the program
// runs in the foreground.
testing::AssertionResult WaitForScreen(TmuxSession& session, std::string_view what,
                                       const std::vector<std::string>& rows, int cursor_row,
                                       int cursor_column, std::string_view program = "pelmo") {
  return session.WaitFor(what, [&](const PaneState& pane) {
    return pane.rows == rows && pane.cursor_row == cursor_row &&
           pane.cursor_column == cursor_column && pane.command == program;
  });
}

// A stop from outside, or Ctrl+Z typed at the prompt: either way bash sees
// the job stop, and fg brings the screen back as it was.
struct StopCase {
  const char* name;
  const char* typed;
  const char* foreground;  // the job's first program
  std::function<testing::AssertionResult(TmuxSession&)> stop;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

testing::AssertionResult CtrlZ(TmuxSession& session) {
  session.Key("C-z");
  return testing::AssertionSuccess();
}

class StopAndContinueTest : public testing::TestWithParam<StopCase> {};

TEST_P(StopAndContinueTest, AtTheDatePrompt) {
  TmuxSession session;
  session.WriteDataFile(kOldContent);
  ASSERT_TRUE(session.Clear());
  session.TypeLine(GetParam().typed);
  ASSERT_TRUE(WaitForDatePrompt(session)) << session.Dump();
  session.Type("12/2");
  ASSERT_TRUE(session.WaitForText("? 12/2")) << session.Dump();
  const PaneState waiting = session.State();
  const std::string raw = session.TerminalSettings();

  ASSERT_TRUE(GetParam().stop(session));
  ASSERT_TRUE(session.WaitForPrompt()) << "the shell did not see the job stop\n" << session.Dump();
  ASSERT_TRUE(session.WaitForText("Stopped")) << session.Dump();
  EXPECT_NE(session.TerminalSettings(), raw) << "the shell's settings while stopped";

  // fg: the whole screen as it was, and raw input again.
  session.TypeLine("fg");
  ASSERT_TRUE(WaitForScreen(session, "the date prompt drawn again", waiting.rows,
                            waiting.cursor_row, waiting.cursor_column, GetParam().foreground))
      << session.Dump();
  EXPECT_EQ(session.TerminalSettings(), raw);

  // The next keys edit the line.
  session.Key("BSpace");
  session.TypeLine("25/95");
  ASSERT_TRUE(session.WaitForText(kMessagePrompt)) << session.Dump();
  EXPECT_EQ(session.Row(3), PaddedRow("? 12/25/95")) << session.Dump();
  session.TypeLine("Mom's Birthday");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOldContent + Record(12, 25, 95, "Mom's Birthday"));
}

INSTANTIATE_TEST_SUITE_P(
    TerminalStatesEndToEnd, StopAndContinueTest,
    testing::Values(StopCase{"Signal", "pelmo A", "pelmo",
                             [](TmuxSession& s) {
                               const long pid = s.PelmoPid();
                               if (pid == 0) return testing::AssertionFailure() << "no pelmo";
                               if (kill(static_cast<pid_t>(pid), SIGTSTP) != 0)
                                 return testing::AssertionFailure() << "kill failed";
                               return testing::AssertionSuccess();
                             }},
                    StopCase{"CtrlZ", "pelmo A", "pelmo", CtrlZ},
                    // The script that runs the program stops with it, as
                    // with the terminal's own stop key; else bash would
                    // never see the job stop.
                    StopCase{"CtrlZUnderAScript", "bash -c 'pelmo A; true'", "bash", CtrlZ}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// Where the job ignores stop signals, Ctrl+Z is a key the line editor
// refuses: a beep, and the line goes on.
TEST(TerminalStatesEndToEnd, CtrlZIsRefusedWhereStopSignalsAreIgnored) {
  TmuxSession session;
  session.WriteDataFile(kOldContent);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("sh -c 'trap \"\" TSTP; exec pelmo A'");
  ASSERT_TRUE(WaitForDatePrompt(session)) << session.Dump();
  session.Type("12/2");
  ASSERT_TRUE(session.WaitForText("? 12/2")) << session.Dump();
  const int bells = session.Bells();
  session.Key("C-z");
  ASSERT_TRUE(session.WaitFor("the beep", [&](const PaneState&) {
    return session.Bells() == bells + 1;
  })) << session.Dump();
  session.TypeLine("5/27");
  ASSERT_TRUE(session.WaitForText(kMessagePrompt)) << session.Dump();
  EXPECT_EQ(session.Row(3), PaddedRow("? 12/25/27")) << session.Dump();
  session.TypeLine("Christmas");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOldContent + Record(12, 25, 127, "Christmas"));
}

// sh runs the program as a plain child and puts nothing back after it, so
// the settings after the run are the program's doing.
TEST(TerminalStatesEndToEnd, EndingSignalsUnderShLeaveTheSettingsAsTheyWere) {
  for (const int signal_number : {SIGALRM, SIGUSR1, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    TmuxSession session;
    session.WriteDataFile(kOldContent);
    ASSERT_TRUE(session.RunShell(
        "w='stty -g > ~/before; pelmo; echo \"pelmo ended with status $?\"; stty -g > ~/after'"));
    ASSERT_TRUE(session.Clear());
    // The word between the second and the third blank is the command.
    session.TypeLine("true A ; sh -c \"$w\"");
    ASSERT_TRUE(WaitForDatePrompt(session)) << session.Dump();

    const long pid = session.PelmoPid();
    ASSERT_NE(pid, 0);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), signal_number), 0);
    ASSERT_TRUE(
        session.WaitForText("pelmo ended with status " + std::to_string(128 + signal_number)))
        << session.Dump();
    ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();

    const std::string before = ReadWholeFile(session.Home() / "before").value_or("");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(ReadWholeFile(session.Home() / "after").value_or(""), before);
    EXPECT_EQ(session.DataFile(), kOldContent);
  }
}

// Nothing due and no alarm: the screen read back from tmux, or the command
// taken from the first argument where it cannot be, and the run ends without
// a setting changed, a signal handler installed or a byte written.
TEST(TerminalStatesEndToEnd, AQuietRunTouchesNoTerminalSetting) {
  const std::vector<std::string> runs = {"", "env -u TMUX -u TMUX_PANE "};
  for (const std::string& run : runs) {
    SCOPED_TRACE(run.empty() ? "screen read back" : "first argument");
    TmuxSession session;
    session.WriteDataFile(Bytes({12, 31, 199, 12, 31, 199}));
    ASSERT_TRUE(
        session.RunShell(run + "strace -o ~/trace -e trace=ioctl,rt_sigaction,write pelmo X"));
    EXPECT_EQ(session.LastExitStatus(), 0);
    std::istringstream trace(ReadWholeFile(session.Home() / "trace").value_or(""));
    int calls = 0;
    for (std::string call; std::getline(trace, call); ++calls) {
      EXPECT_EQ(call.find("TCSETS"), std::string::npos) << call;
      EXPECT_FALSE(call.starts_with("write(")) << call;
      if (call.starts_with("rt_sigaction(")) {
        EXPECT_TRUE(call.starts_with("rt_sigaction(SIGPIPE")) << call;
      }
    }
    EXPECT_GT(calls, 0) << "no trace";
  }
}

TEST(TerminalStatesEndToEnd, AResizeDuringTheReviewRedrawsTheScreenForTheNewSize) {
  TmuxSession session;
  const std::string content =
      kHeader + Record(12, 10, 95, "Mom's Birthday") + Record(10, 13, 95, "Call Bob");
  session.WriteDataFile(content);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo e");

  std::vector<std::string> review(kPaneRows, PaddedRow(""));
  review[0] = PaddedRow(" 12 / 10 / 95");
  review[1] = PaddedRow("Mom's Birthday");
  review[3] = PaddedRow(kReviewPrompt);
  ASSERT_TRUE(WaitForScreen(session, "the first review", review, 5, 1)) << session.Dump();

  // 50 columns: the prompt wraps onto the next row, the cursor below it.
  session.Resize(50, 10);
  std::vector<std::string> narrow(10, PaddedRow("", 50));
  narrow[0] = PaddedRow(" 12 / 10 / 95", 50);
  narrow[1] = PaddedRow("Mom's Birthday", 50);
  narrow[3] = kReviewPrompt.substr(0, 50);
  narrow[4] = PaddedRow(kReviewPrompt.substr(50), 50);
  ASSERT_TRUE(WaitForScreen(session, "the review in 50x10", narrow, 6, 1)) << session.Dump();

  session.Resize(kPaneColumns, kPaneRows);
  ASSERT_TRUE(WaitForScreen(session, "the review in 80x25 again", review, 5, 1)) << session.Dump();

  session.Type("E");
  review[0] = PaddedRow(" 10 / 13 / 95");
  review[1] = PaddedRow("Call Bob");
  ASSERT_TRUE(WaitForScreen(session, "the second review", review, 5, 1)) << session.Dump();
  session.Type("x");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kHeader + Record(10, 13, 95, "Call Bob"));
}

// Twelve rows show the screen's rows 13 to 24, which hold the cursor: the
// prompt of the overdue screen, then the alarm and its line input.
TEST(TerminalStatesEndToEnd, A12RowPaneShowsBothPromptsOfTheDailyCheck) {
  constexpr int kRows = 12;
  TmuxSession session({.fake_date = "1995-12-25", .rows = kRows});
  // Backup 1 day and defrag 2 days overdue: 3 beeps.
  const std::string content =
      Bytes({12, 24, 95, 12, 23, 95}) + Record(12, 20, 95, "Mom's Birthday");
  session.WriteDataFile(content);
  session.TypeLine("pelmo");

  std::vector<std::string> rows(kRows, PaddedRow(kStars));
  std::string defrag = kStars;
  defrag.replace(24, 23, "Defrag Overdue  2  Days");
  rows[2] = PaddedRow(defrag);  // screen row 15
  rows[10] = PaddedRow(kPromptRow);
  rows[11] = PaddedRow("");
  ASSERT_TRUE(WaitForScreen(session, "the overdue prompt", rows, kRows, 1)) << session.Dump();

  // The alarm's line end scrolled the screen once more.
  ASSERT_TRUE(session.WaitFor("the beeps", [&](const PaneState&) { return session.Bells() >= 3; }));
  session.Type("q");
  std::vector<std::string> alarm(kRows, PaddedRow(kStars));
  alarm[1] = PaddedRow(defrag);
  alarm[9] = PaddedRow(kPromptRow);
  alarm[10] = PaddedRow("Mom's Birthday");
  alarm[11] = PaddedRow("? ");
  ASSERT_TRUE(WaitForScreen(session, "the alarm's line input", alarm, kRows, 3)) << session.Dump();

  session.Key("Enter");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Bells(), 4);
  EXPECT_EQ(session.DataFile(), content);
}

}  // namespace
}  // namespace e2e
