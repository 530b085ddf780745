// The real program typed at a bash prompt: the first run, a run from another
// directory, the help screen, the command word read back from the pane, and
// the failure report when the row above the cursor holds no word.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";

// Both due dates in 2099 and no alarm: the daily check has nothing to show.
const std::string kNothingDue = Bytes({12, 31, 199, 12, 31, 199});

// 25 December 1995 plus 7 and plus 20 days, the day not normalised.
const std::string kDueFromChristmas1995 = Bytes({12, 32, 95, 12, 45, 95});

// One alarm record: 6/15/96, "Mom".
const std::string kAlarmRecord = Bytes({6, 15, 96, 10, 13, 'M', 'o', 'm', 10, 13});

void ExpectHelpScreen(TmuxSession& session) {
  const std::vector<std::string> screen = session.Screen();
  for (std::size_t i = 0; i < HelpLines().size(); ++i)
    EXPECT_EQ(screen[i], PaddedRow(HelpLines()[i])) << "row " << i + 1;
  EXPECT_EQ(screen[8], PaddedRow(kPrompt)) << "the next prompt belongs on row 9";
  ExpectBlankFrom(session, 10);
}

// The words of `stty -a`, typed at the shell after a run.
std::set<std::string> TerminalModes(TmuxSession& session) {
  std::set<std::string> words;
  if (!session.Clear() || !session.RunShell("stty -a")) return words;
  for (const std::string& row : session.Screen()) {
    std::istringstream in(row);
    for (std::string word; in >> word;) {
      if (word.back() == ';') word.pop_back();
      words.insert(word);
    }
  }
  return words;
}

// After any run the shell gets the terminal back in cooked mode, and what is
// typed next reaches the shell and shows.
void ExpectTerminalHandedBack(TmuxSession& session) {
  const std::set<std::string> modes = TerminalModes(session);
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(modes.count(mode)) << "stty -a lacks " << mode << "\n" << session.Dump();
  ASSERT_TRUE(session.Clear());
  ASSERT_TRUE(session.RunShell("echo typed after the run"));
  const std::string command_row = session.Row(1);
  EXPECT_NE(command_row.find("echo typed after the run"), std::string::npos) << session.Dump();
  EXPECT_EQ(session.Row(2), PaddedRow("typed after the run"));
}

// --- First run -----------------------------------------------------------

struct FirstRunCase {
  const char* name;
  const char* start_directory;  // relative to HOME; "" is HOME itself
  const char* typed;
  std::optional<std::string> home_file;  // $HOME/nextdate.dat before the run
  const char* answer;                    // typed at the greeting's "? "
  std::string home_file_after;
};

class FirstRunTest : public testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRunTest, GreetsWaitsForEnterAndSetsBothDueDates) {
  const FirstRunCase& c = GetParam();
  TmuxSession session({.fake_date = "1995-12-25", .working_directory = c.start_directory});
  if (c.home_file) session.WriteDataFile(*c.home_file);
  const std::string answer_row = std::string("? ") + c.answer;

  session.TypeLine(c.typed);
  ASSERT_TRUE(session.WaitFor("the greeting's line input", [&](const PaneState& pane) {
    return pane.rows[2] == PaddedRow("? ") && pane.cursor_row == 3 && pane.cursor_column == 3;
  }));
  EXPECT_EQ(session.Row(1), PaddedRow("Initializing PelmO Reminder"));
  EXPECT_EQ(session.Row(2), PaddedRow("Press Enter to Continue"));
  ExpectBlankFrom(session, 4);
  EXPECT_EQ(session.State().command, "pelmo");

  // The file is initialised with today's due dates before the greeting, in
  // HOME, and the empty one that the probe made in the starting directory is
  // gone.
  EXPECT_EQ(session.DataFile(), c.home_file_after);
  const bool started_elsewhere = session.WorkingDirectory() != session.Home();
  if (started_elsewhere) {
    EXPECT_FALSE(std::filesystem::exists(session.WorkingDirectory() / "nextdate.dat"));
  }

  session.Type(c.answer);
  ASSERT_TRUE(session.WaitFor("the answer echoed", [&](const PaneState& pane) {
    return pane.rows[2] == PaddedRow(answer_row);
  }));
  session.Key("Enter");
  ASSERT_TRUE(RunEnds(session));

  EXPECT_EQ(session.Row(1), PaddedRow("Backup Date Succesfully Modified to 7 Days from Today"));
  EXPECT_EQ(session.Row(2), PaddedRow("Defrag Date Succesfully Modified to 20 Days from Today"));
  EXPECT_EQ(session.Row(3), PaddedRow(kPrompt));
  ExpectBlankFrom(session, 4);
  EXPECT_EQ(session.Bells(), 1);
  EXPECT_EQ(session.DataFile(), c.home_file_after);
  if (started_elsewhere) {
    EXPECT_FALSE(std::filesystem::exists(session.WorkingDirectory() / "nextdate.dat"));
  }
  ExpectTerminalHandedBack(session);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, FirstRunTest,
    testing::Values(FirstRunCase{"NoDataFileStartedInASubdirectory", "sub", "pelmo", std::nullopt,
                                 "", kDueFromChristmas1995},
                    FirstRunCase{"EmptyDataFileInHome", "", "pelmo", "", "", kDueFromChristmas1995},
                    FirstRunCase{"CommandOnTheScreenIsIgnored", "sub", "pelmo H", std::nullopt, "",
                                 kDueFromChristmas1995},
                    FirstRunCase{"NumberTypedAtTheGreetingIsDiscarded", "sub", "pelmo",
                                 std::nullopt, "42", kDueFromChristmas1995},
                    FirstRunCase{"EmptyDataFileInHomeStartedInASubdirectory", "sub", "pelmo", "",
                                 "", kDueFromChristmas1995}),
    [](const testing::TestParamInfo<FirstRunCase>& info) { return info.param.name; });

// Ctrl+C at the greeting: the file already holds today's due dates, 22
// December 2026 plus 7 and plus 20 days.
TEST(StartUpTest, CtrlCAtTheGreetingLeavesRealDueDates) {
  TmuxSession session({.fake_date = "2026-12-22", .working_directory = "sub"});
  session.TypeLine("pelmo");
  ASSERT_TRUE(session.WaitForText("Press Enter to Continue"));
  ASSERT_TRUE(session.WaitFor("the greeting's line input", [](const PaneState& pane) {
    return pane.cursor_row == 3 && pane.cursor_column == 3;
  }));
  session.Key("C-c");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.Dump();
  EXPECT_EQ(session.Row(3), PaddedRow("? *Break*"));
  session.Type("q");
  ASSERT_TRUE(RunEnds(session));

  EXPECT_EQ(session.DataFile(), Bytes({12, 29, 126, 12, 42, 126}));
  EXPECT_FALSE(std::filesystem::exists(session.WorkingDirectory() / "nextdate.dat"));
}

// --- A run from another directory ----------------------------------------

// Without a data file of its own, a directory uses the one in HOME: a normal
// run on it, and the probe's empty file is removed again.
TEST(StartUpTest, ListingFromASubdirectoryShowsTheHomeFile) {
  TmuxSession session({.fake_date = "1995-12-25", .working_directory = "sub"});
  const std::string content = Bytes({12, 22, 95, 12, 20, 95}) + kAlarmRecord;  // both overdue
  session.WriteDataFile(content);
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo V");
  ASSERT_TRUE(RunEnds(session));

  const std::vector<std::string> listing = {
      "Next Scheduled Backup Date =  12 / 22 / 95",
      "Next Scheduled Defrag Date =  12 / 20 / 95",
      "",
      "Scheduled Alarms",
      "",
      " 6 / 15 / 96  Mom",
      "",
      "No More Alarms on Record",
      kPrompt,
  };
  for (std::size_t i = 0; i < listing.size(); ++i)
    EXPECT_EQ(session.Row(static_cast<int>(i) + 1), PaddedRow(listing[i])) << session.Dump();
  EXPECT_EQ(session.Bells(), 0);
  EXPECT_EQ(session.DataFile(), content) << "the due dates are not set anew";
  EXPECT_FALSE(std::filesystem::exists(session.WorkingDirectory() / "nextdate.dat"));
}

// --- Command word and dispatch -------------------------------------------

struct DispatchCase {
  const char* name;
  const char* typed;
  bool shows_help;
};

class DispatchTest : public testing::TestWithParam<DispatchCase> {};

// Anything but the exact word h or H runs the daily check, which with
// nothing due and no alarm writes nothing at all.
TEST_P(DispatchTest, OnlyTheExactWordHShowsHelp) {
  const DispatchCase& c = GetParam();
  TmuxSession session;
  session.WriteDataFile(kNothingDue);
  ASSERT_TRUE(session.Clear());

  session.TypeLine(c.typed);
  ASSERT_TRUE(RunEnds(session));

  if (c.shows_help) {
    ExpectHelpScreen(session);
    EXPECT_EQ(session.CursorRow(), 9);
  } else {
    EXPECT_EQ(session.Row(1), PaddedRow(kPrompt + c.typed));
    EXPECT_EQ(session.Row(2), PaddedRow(kPrompt));
    ExpectBlankFrom(session, 3);
  }
  EXPECT_EQ(session.Bells(), 0);
  EXPECT_EQ(session.DataFile(), kNothingDue);
  ExpectTerminalHandedBack(session);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, DispatchTest,
    testing::Values(
        DispatchCase{"UpperH", "pelmo H", true}, DispatchCase{"LowerH", "pelmo h", true},
        // The word ends at the third blank of the row.
        DispatchCase{"HFollowedByMoreWords", "pelmo H and more", true},
        DispatchCase{"DoubledH", "pelmo HH", false}, DispatchCase{"WordHelp", "pelmo help", false},
        DispatchCase{"HWithFullStop", "pelmo H.", false}, DispatchCase{"NoWord", "pelmo", false},
        // Second and third blanks adjacent: the screen's word is empty, and
        // the first argument names a command.
        DispatchCase{"TwoBlanksBeforeH", "pelmo  H", true},
        DispatchCase{"TwoBlanksBeforeHH", "pelmo  HH", false}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

// Typed on the bottom row, the command scrolls up to row 24 before the
// program starts; it still reads the row above its cursor.
TEST(StartUpTest, CommandTypedOnTheBottomRowStillWorks) {
  TmuxSession session;
  session.WriteDataFile(kNothingDue);
  ASSERT_TRUE(session.MoveToBottomRow());

  session.TypeLine("pelmo H");
  ASSERT_TRUE(RunEnds(session));

  ExpectHelpScreen(session);
  EXPECT_EQ(session.DataFile(), kNothingDue);
  ExpectTerminalHandedBack(session);
}

// A prompt with blanks of its own moves the screen's word off the command;
// the first argument then decides.
struct PromptCase {
  const char* name;
  const char* prompt;
  const char* typed;
};

class PromptWithBlanksTest : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptWithBlanksTest, TheFirstArgumentStillShowsHelp) {
  const PromptCase& c = GetParam();
  TmuxSession session;
  session.WriteDataFile(kNothingDue);
  ASSERT_TRUE(session.SetPrompt(c.prompt));
  ASSERT_TRUE(session.Clear());

  session.TypeLine(c.typed);
  ASSERT_TRUE(RunEnds(session));

  const std::vector<std::string> screen = session.Screen();
  for (std::size_t i = 0; i < HelpLines().size(); ++i)
    EXPECT_EQ(screen[i], PaddedRow(HelpLines()[i])) << "row " << i + 1 << "\n" << session.Dump();
  EXPECT_EQ(screen[8], PaddedRow(c.prompt));
  EXPECT_EQ(session.DataFile(), kNothingDue);
  ASSERT_TRUE(session.SetPrompt(kPrompt));
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, PromptWithBlanksTest,
    testing::Values(PromptCase{"Fish", "user@host ~> ", "pelmo H"},
                    PromptCase{"Fedora", "[user@host ~]$ ", "pelmo h"},
                    PromptCase{"Virtualenv", "(venv) user@host:~$ ", "pelmo H"},
                    PromptCase{"DirectoryWithABlank", "user@host:~/my files$ ", "pelmo H"},
                    PromptCase{"AfterAnotherCommand", "C:\\> ", "sleep 0; pelmo H"}),
    [](const testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

// --- No word on the row: the daily check ------------------------------------

// One alarm, due since 1995, to show that the daily check ran.
const std::string kDueAlarm = kNothingDue + Record(1, 1, 95, "Mom's Birthday");

// Shows the due alarm on the row below the command line and waits at its
// line input.
void ExpectTheDailyCheck(TmuxSession& session, int command_rows) {
  ASSERT_TRUE(session.WaitFor("the alarm's line input", [&](const PaneState& pane) {
    return pane.rows[command_rows] ==
               PaddedRow("Mom's Birthday", static_cast<int>(pane.rows[0].size())) &&
           pane.cursor_row == command_rows + 2 && pane.cursor_column == 3;
  })) << session.Dump();
  for (const std::string& row : session.Screen())
    EXPECT_EQ(row.find("Illegal function call"), std::string::npos) << session.Dump();
  session.Key("Enter");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kDueAlarm);
}

struct NoWordCase {
  const char* name;
  int prompt_length;  // a prompt of that many x's, without a blank
  const char* typed;
};

class NoWordTest : public testing::TestWithParam<NoWordCase> {};

// A prompt without a blank of its own, then the bare name: the run is the
// daily check, as after any prompt where nothing follows the name.
TEST_P(NoWordTest, IsTheDailyCheck) {
  const NoWordCase& c = GetParam();
  TmuxSession session;
  session.WriteDataFile(kDueAlarm);
  const std::string prompt(static_cast<std::size_t>(c.prompt_length), 'x');
  ASSERT_TRUE(session.SetPrompt(prompt));
  ASSERT_TRUE(session.Clear());

  session.TypeLine(c.typed);
  ExpectTheDailyCheck(session, 1);
  EXPECT_EQ(session.Row(1), PaddedRow(prompt + c.typed));
  ASSERT_TRUE(session.SetPrompt(kPrompt));
  ExpectTerminalHandedBack(session);
}

INSTANTIATE_TEST_SUITE_P(StartUp, NoWordTest,
                         testing::Values(
                             // 75 + 5 characters fill the row: no blank in columns 1 to 79.
                             NoWordCase{"RowWithoutBlank", 75, "pelmo"},
                             // The only blank in columns 1 to 79 is the one after the name; the
                             // blank in column 80 is not read. The argument names no command.
                             NoWordCase{"RowWithOneBlank", 72, "pelmo x"}),
                         [](const testing::TestParamInfo<NoWordCase>& info) {
                           return info.param.name;
                         });

// --- A maximised window: the whole row ---------------------------------------

// A Debian prompt in a deep directory runs past column 80 of a 200-column
// window: the word is looked for in the whole row the user sees.
TEST(WideWindowTest, TheCommandIsReadPastColumn80) {
  TmuxSession session({.rows = 50, .columns = 200});
  session.WriteDataFile(kDueAlarm);
  const std::string prompt = "user@debian:~/" + std::string(90, 'd') + "$ ";
  ASSERT_TRUE(session.SetPrompt(prompt));
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo");
  ExpectTheDailyCheck(session, 1);

  // Without a blank of its own the prompt makes the word the second
  // argument, and that stands past column 80 only.
  ASSERT_TRUE(session.SetPrompt(prompt.substr(0, prompt.size() - 1)));
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo x H");
  ASSERT_TRUE(session.WaitForText("Valid Combo Command Tails")) << session.Dump();
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Row(1), PaddedRow("Valid Combo Command Tails", 200));
  ASSERT_TRUE(session.SetPrompt(kPrompt));
}

}  // namespace
}  // namespace e2e
