#include "app/command_word.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "tests/support/console_services.h"
#include "tests/support/expect_failure.h"
#include "tests/support/scripted_terminal.h"

namespace app {
namespace {

struct RowCase {
  const char* name;
  std::string row;  // columns from 1 on
  std::string word;
};

// The command line stands on row 5; the cursor is below it.
std::string WordOnRow(const std::string& row) {
  testing_support::ScriptedTerminal terminal;
  terminal.StartWithRow(5, row, 6);
  const testing_support::ConsoleServices services(terminal);
  console::Attach();
  std::string word = ReadCommandWord();
  console::Detach();
  return word;
}

class CommandWord : public ::testing::TestWithParam<RowCase> {};

TEST_P(CommandWord, IsTheTextBetweenTheSecondAndThirdBlanks) {
  EXPECT_EQ(WordOnRow(GetParam().row), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CommandWord,
    ::testing::Values(
        RowCase{"prompt_with_blank", "C:\\> pelmo B", "B"},
        RowCase{"prompt_without_blank_gives_second_argument", "C:\\>pelmo B", ""},
        RowCase{"prompt_without_blank_and_two_arguments", "C:\\>pelmo x V", "V"},
        RowCase{"adjacent_blanks", "C:\\> pelmo  B", ""},
        RowCase{"one_character_then_blanks", "x", ""},
        RowCase{"case_kept", "C:\\> pelmo hELp", "hELp"},
        RowCase{"longest_word", "  " + std::string(77, 'w'), std::string(77, 'w')},
        RowCase{"exactly_two_blanks_runs_to_column_79",
                "a b " + std::string(76, 'c'), std::string(75, 'c')},
        RowCase{"second_blank_in_column_79", std::string(78, 'a').replace(3, 1, " ") + " ", ""},
        RowCase{"cells_holding_zero_are_blanks", std::string("C:\\>\0pelmo\0A\0", 13), "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandWord, FewerThanTwoBlanksFails) {
  for (const std::string& row : {std::string(80, 'x'), std::string(40, 'x') + " " +
                                                           std::string(39, 'x')}) {
    testing_support::ScriptedTerminal terminal;
    terminal.StartWithRow(5, row, 6);
    const testing_support::ConsoleServices services(terminal);
    console::Attach();
    testing_support::ExpectFailure("Illegal function call", [] { ReadCommandWord(); });
    console::Detach();
    EXPECT_EQ(terminal.frames, 0) << "nothing is written";
  }
}

TEST(CommandWord, CursorOnRowOneReadsRowOne) {
  testing_support::ScriptedTerminal terminal;
  terminal.StartWithRow(1, "C:\\> pelmo V", 1);
  const testing_support::ConsoleServices services(terminal);
  console::Attach();
  EXPECT_EQ(ReadCommandWord(), "V");
  console::Detach();
}

TEST(CommandWord, CommandTypedOnTheBottomRowIsFoundAfterTheScroll) {
  testing_support::ScriptedTerminal terminal;
  terminal.StartWithRow(24, "C:\\> pelmo E", 25);
  const testing_support::ConsoleServices services(terminal);
  console::Attach();
  EXPECT_EQ(console::CursorRow(), 24);
  EXPECT_EQ(ReadCommandWord(), "E");
  console::Detach();
}

TEST(CommandWord, CharacterInColumn80IsNotRead) {
  std::string row = "C:\\> pelmo " + std::string(69, 'z');
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(WordOnRow(row), std::string(68, 'z'));
}

struct SourceCase {
  const char* name;
  bool screen_read;
  std::string row;  // on row 5, the cursor below it
  std::string first_argument;
  std::string word;
};

class CommandWordSource : public ::testing::TestWithParam<SourceCase> {};

// The screen decides wherever it was read back; only a screen that could not
// be read gives way to the first argument, and then its row is not cut at all.
TEST_P(CommandWordSource, IsTheScreenWhereItWasReadElseTheFirstArgument) {
  const SourceCase& c = GetParam();
  platform::ScreenImage start;
  start.cells_read = c.screen_read;
  testing_support::ScriptedTerminal terminal(start);
  terminal.StartWithRow(5, c.row, 6);
  const testing_support::ConsoleServices services(terminal);
  console::Attach();
  EXPECT_EQ(app::CommandWord(c.first_argument), c.word);
  console::Detach();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CommandWordSource,
    ::testing::Values(SourceCase{"screen_wins_over_the_argument", true, "C:\\> pelmo B", "V", "B"},
                      SourceCase{"screen_wins_with_an_empty_word", true, "C:\\> pelmo  V", "V", ""},
                      SourceCase{"unread_screen_gives_the_argument", false, "", "V", "V"},
                      SourceCase{"unread_screen_without_argument", false, "", "", ""},
                      SourceCase{"unread_row_without_blanks_does_not_fail", false,
                                 std::string(80, 'x'), "h", "h"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
