// The console operations over a scripted terminal.
#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/console_services.h"
#include "tests/support/scripted_terminal.h"

namespace console {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { terminal.end_of_input_after_script = true; }
  void Start() { console.emplace(); }
  // The attachment's end, as at the end of a run: the last changes shown.
  void End() { console.reset(); }
  std::string Row(int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += static_cast<char>(ScreenChar(row, column));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  testing_support::ScriptedTerminal terminal;
  testing_support::ConsoleServices services{terminal};
  std::optional<Attachment> console;
};

TEST_F(ConsoleTest, ReadLineRefusesACommaThenAcceptsTheQuotedLine) {
  terminal.Type("Call Bob, 5pm\r");
  terminal.Type("\"Call Bob, 5pm\"\r");
  Start();
  EXPECT_EQ(ReadLine(), "Call Bob, 5pm");
  EXPECT_EQ(Row(1), "? Call Bob, 5pm");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "Redo from start");
  EXPECT_EQ(Row(4), "? \"Call Bob, 5pm\"");
  EXPECT_EQ(CursorRow(), 5);
}

TEST_F(ConsoleTest, ReadNumberTakesEnterAloneAsZero) {
  terminal.Type("\r");
  Start();
  EXPECT_EQ(ReadNumber(), 0.0f);
  EXPECT_EQ(Row(1), "?");
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ConsoleTest, ReadNumberRefusesUntilANumberComes) {
  terminal.Type("y\r12ab\r  7  \r");
  Start();
  EXPECT_EQ(ReadNumber(), 7.0f);
  EXPECT_EQ(Row(3), "Redo from start");
  EXPECT_EQ(Row(6), "Redo from start");
  EXPECT_EQ(Row(7), "?   7");
}

// Lines piped from a file written on DOS or Windows end in CR LF: each pair
// ends one line, so the second answer is not taken as an empty line.
TEST_F(ConsoleTest, CrLfEndsOneLineNotTwo) {
  terminal.Type("12/25/26\r\nMom\r\n");
  Start();
  EXPECT_EQ(ReadLine(), "12/25/26");
  EXPECT_EQ(ReadLine(), "Mom");
  EXPECT_EQ(Row(1), "? 12/25/26");
  EXPECT_EQ(Row(2), "? Mom");
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ConsoleTest, NumberBeyondSinglePrecisionIsAnOverflow) {
  terminal.Type("1E39\r5\r");
  Start();
  EXPECT_EQ(ReadNumber(), 5.0f);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "Overflow");
  EXPECT_EQ(Row(4), "Redo from start");
}

TEST_F(ConsoleTest, PollKeyNeverWaits) {
  terminal.end_of_input_after_script = false;
  terminal.Type("");
  terminal.Type("\x1bOP");
  Start();
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(PollKey(), std::string("\0\x3b", 2));
}

TEST_F(ConsoleTest, WaitKeyReadsUntilAKeyComes) {
  terminal.Type("");
  terminal.Type("");
  terminal.Type("x");
  Start();
  EXPECT_EQ(WaitKey(), "x");
  EXPECT_EQ(terminal.reads, 3);
}

// The euro sign has no code page 437 cell; é has one.
TEST_F(ConsoleTest, ReadLineRefusesACharacterWithoutACellWithABeep) {
  terminal.Type("a\xe2\x82\xac\xc3\xa9\r");
  Start();
  EXPECT_EQ(ReadLine(), "a\x82");
  EXPECT_EQ(terminal.bells, 1);
}

TEST_F(ConsoleTest, EndOfInputEndsTheRun) {
  Start();
  EXPECT_THROW(ReadLine(), InputEnd);
}

TEST_F(ConsoleTest, CtrlCAtALinePromptBreaks) {
  terminal.Type("ab\x03");
  Start();
  EXPECT_THROW(ReadLine(), Break);
}

// Keys typed before the Ctrl+C are taken as usual; Ctrl+C itself breaks.
TEST_F(ConsoleTest, CtrlCAtEveryWaitForAKeyBreaks) {
  terminal.end_of_input_after_script = false;
  terminal.Type("a");
  terminal.Type("\x03");
  terminal.Type("b");
  terminal.Type("\x03");
  terminal.Type("c");
  terminal.Type("\x03");
  Start();
  EXPECT_EQ(WaitKey(), "a");
  EXPECT_THROW(WaitKey(), Break);
  EXPECT_EQ(PollKey(), "b");
  EXPECT_THROW(PollKey(), Break);
  EXPECT_EQ(WaitKeyFor(10), "c");
  EXPECT_THROW(WaitKeyFor(10), Break);
}

// The wait at the end of a run takes Ctrl+C as any other key.
TEST_F(ConsoleTest, CtrlCAfterBreakIsTheKeyThatReturns) {
  terminal.Type("\x03");
  Start();
  ReportBreak();
  EXPECT_EQ(Row(1), "*Break*");
  EXPECT_EQ(Row(2), "Hit any key to return to system");
  EXPECT_EQ(CursorRow(), 3);
}

// Where the job can be stopped, Ctrl+Z stops it and the wait goes on; where
// it cannot, the line editor refuses the key and a wait for a key takes it.
TEST(CtrlZ, StopsTheJobWhereItCanAndIsAKeyElsewhere) {
  for (const bool suspendable : {true, false}) {
    SCOPED_TRACE(suspendable ? "suspendable" : "not suspendable");
    testing_support::ScriptedTerminal here;
    const testing_support::ConsoleServices on_here(here);
    here.suspendable = suspendable;
    here.Type("ab\x1a");
    here.Type("c\r");
    here.Type("\x1a");
    here.Type("k");
    const Attachment attachment;
    EXPECT_EQ(ReadLine(), "abc");
    EXPECT_EQ(here.bells, suspendable ? 0 : 1);
    EXPECT_EQ(WaitKey(), suspendable ? "k" : "\x1a");
    EXPECT_EQ(here.suspends, suspendable ? 2 : 0);
  }
}

// An attachment made while another lives, as a test's inside a fixture's,
// gives the console back to the outer one at its end.
TEST_F(ConsoleTest, AnInnerAttachmentGivesTheOuterOneBack) {
  Start();
  WriteText("outer");
  {
    testing_support::ScriptedTerminal inner_terminal;
    const testing_support::ConsoleServices inner_services(inner_terminal);
    const Attachment inner;
    WriteText("inner");
  }
  WriteText(" again");
  EXPECT_EQ(Row(1), "outer again") << "the outer console is attached again";
  End();
}

TEST_F(ConsoleTest, BeepRingsOnceAndMovesNothing) {
  terminal.end_of_input_after_script = false;
  Start();
  WriteText("ab");
  Beep();
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(terminal.ShownRow(1), "ab");
  WriteText("\x07");
  PollKey();
  EXPECT_EQ(terminal.bells, 2);
}

TEST_F(ConsoleTest, FailureReportWaitsForAKeyOnATerminal) {
  terminal.Type("k");
  Start();
  WriteLine("before");
  try {
    Locate(26, 1);
  } catch (const Failure& failure) {
    ReportFailure(failure);
  }
  EXPECT_EQ(Row(2), "");
  EXPECT_TRUE(Row(3).starts_with("Illegal function call in module PELMOVIX at address 5002:"))
      << Row(3);
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "Hit any key to return to system");
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(terminal.discards, 1);
  EXPECT_EQ(terminal.reads, 1);
}

TEST_F(ConsoleTest, FailureReportDoesNotWaitWithoutATerminal) {
  terminal.interactive = false;
  Start();
  ReportFailure(Failure{"Disk full", console::SourceLocation::current()});
  EXPECT_EQ(terminal.reads, 0);
  End();
  ASSERT_EQ(terminal.printed.size(), 2u);
  EXPECT_EQ(terminal.printed[0], "");
  EXPECT_TRUE(terminal.printed[1].starts_with("Disk full in module PELMOVIX at address "));
}

TEST_F(ConsoleTest, BreakIsWrittenAtTheCursor) {
  terminal.Type("z");
  Start();
  WriteText("? ab");
  ReportBreak();
  EXPECT_EQ(Row(1), "? ab*Break*");
  EXPECT_EQ(Row(2), "Hit any key to return to system");
}

TEST_F(ConsoleTest, PlainOutputGivesTheRowsAsLines) {
  terminal.interactive = false;
  Start();
  ClearScreen();
  WriteLine("Valid Combo Command Tails");
  WriteText("last");
  End();
  EXPECT_EQ(terminal.printed, (std::vector<std::string>{"Valid Combo Command Tails", "last"}));
}

TEST_F(ConsoleTest, NothingIsShownWhenNothingIsWritten) {
  terminal.StartWithRow(24, "C:\\> pelmo", 25);
  Start();
  EXPECT_EQ(CursorRow(), 24);
  ScreenChar(23, 1);
  End();
  EXPECT_EQ(terminal.frames, 0);
}

}  // namespace
}  // namespace console
