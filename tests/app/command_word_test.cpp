#include "app/command_word.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/start_up.h"
#include "console/console.h"
#include "console/failure.h"
#include "tests/support/command_fixture.h"
#include "tests/support/console_services.h"
#include "tests/support/data_file_bytes.h"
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
  const console::Attachment console;
  return ReadCommandWord();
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
        RowCase{"exactly_two_blanks_runs_to_column_79", "a b " + std::string(76, 'c'),
                std::string(75, 'c')},
        RowCase{"second_blank_in_column_79", std::string(78, 'a').replace(3, 1, " ") + " ", ""},
        RowCase{"cells_holding_zero_are_blanks", std::string("C:\\>\0pelmo\0A\0", 13), "A"}),
    [](const auto& info) { return std::string(info.param.name); });

// A prompt without a blank, then the bare name: the daily check's empty word.
TEST(CommandWord, FewerThanTwoBlanksIsTheEmptyWord) {
  for (const std::string& row :
       {std::string(80, 'x'), std::string(40, 'x') + " " + std::string(39, 'x')}) {
    testing_support::ScriptedTerminal terminal;
    terminal.StartWithRow(5, row, 6);
    const testing_support::ConsoleServices services(terminal);
    {
      const console::Attachment console;
      EXPECT_EQ(ReadCommandWord(), "");
    }
    EXPECT_EQ(terminal.frames, 0) << "nothing is written";
  }
}

TEST(CommandWord, CursorOnRowOneReadsRowOne) {
  testing_support::ScriptedTerminal terminal;
  terminal.StartWithRow(1, "C:\\> pelmo V", 1);
  const testing_support::ConsoleServices services(terminal);
  const console::Attachment console;
  EXPECT_EQ(ReadCommandWord(), "V");
}

TEST(CommandWord, CommandTypedOnTheBottomRowIsFoundAfterTheScroll) {
  testing_support::ScriptedTerminal terminal;
  terminal.StartWithRow(24, "C:\\> pelmo E", 25);
  const testing_support::ConsoleServices services(terminal);
  const console::Attachment console;
  EXPECT_EQ(console::CursorRow(), 24);
  EXPECT_EQ(ReadCommandWord(), "E");
}

TEST(CommandWord, CharacterInColumn80IsNotRead) {
  std::string row = "C:\\> pelmo " + std::string(69, 'z');
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(WordOnRow(row), std::string(68, 'z'));
}

// In a window wider than the screen the command row is the whole row the
// user sees: column 80 and what stands past it.
TEST(CommandWord, AWiderWindowGivesTheWholeRow) {
  const std::string prompt = "user@host:/" + std::string(70, 'd') + "$ ";
  struct Case {
    std::string row;
    int window_columns;
    std::string word;
  };
  const Case cases[] = {
      {"C:\\> pelmo " + std::string(69, 'z'), 81, std::string(69, 'z')},
      {prompt + "pelmo V", 200, "V"},
      {prompt + "pelmo V H", 200, "V"},
      {prompt + "pelmo", 200, ""},
  };
  for (const Case& c : cases) {
    testing_support::ScriptedTerminal terminal;
    terminal.StartWithRow(5, c.row, 6);
    terminal.StartInWindowOf(c.window_columns);
    const testing_support::ConsoleServices services(terminal);
    const console::Attachment console;
    EXPECT_EQ(app::CommandWord("", [](const console::Text& word) { return word == "V"; }), c.word)
        << c.row;
  }
}

// Which command a run chose, by what it left on the screen.
enum class Ran { kDailyCheck, kHelp, kListing };

struct DispatchCase {
  const char* name;
  std::string row;  // the command line as the screen shows it, on row 5
  std::string first_argument;
  Ran ran;
  bool screen_read = true;
  int window_columns = 80;
};
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name; }

// Nothing due and no alarm: the daily check writes nothing.
const std::string kNothingDue =
    testing_support::Header(testing_support::Bytes(1, 1, 96), testing_support::Bytes(1, 1, 96));

class DispatchTest : public testing_support::CommandFixture,
                     public testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, TheScreensWordUnlessOnlyTheFirstArgumentNamesACommand) {
  const DispatchCase& c = GetParam();
  if (!c.screen_read) terminal.StartUnread();
  terminal.StartWithRow(5, c.row, 6);
  terminal.StartInWindowOf(c.window_columns);
  WriteDataFile(kNothingDue);

  const std::string ended = Run([&c] { StartUp(c.first_argument); });

  switch (c.ran) {
    case Ran::kDailyCheck:
      EXPECT_EQ(ended, "");
      EXPECT_EQ(terminal.frames, 0) << "the daily check writes nothing here";
      break;
    case Ran::kHelp:
      EXPECT_EQ(ended, "");
      EXPECT_EQ(terminal.ShownRow(1), "Valid Combo Command Tails");
      break;
    case Ran::kListing:
      EXPECT_EQ(ended, "");
      EXPECT_EQ(terminal.ShownRow(1), "Next Scheduled Backup Date =  1 / 1 / 96");
      break;
  }
  EXPECT_EQ(ReadDataFile(), kNothingDue);
}

const std::string kRowWithoutBlank = std::string(75, 'x') + "pelmo";
const std::string kRowWithOneBlank = std::string(72, 'x') + "pelmo V";
// A Debian prompt in a deep directory, longer than the screen is wide.
const std::string kLongPrompt = "user@host:~/" + std::string(80, 'd') + "$ ";

INSTANTIATE_TEST_SUITE_P(
    Prompts, DispatchTest,
    testing::Values(
        // A DOS prompt ends in its only blank: the screen's word is the argument.
        DispatchCase{"dos_prompt", "C:\\> pelmo V", "V", Ran::kListing},
        DispatchCase{"dos_prompt_lower_case", "C:\\> pelmo h", "h", Ran::kHelp},
        DispatchCase{"dos_prompt_bare", "C:\\> pelmo", "", Ran::kDailyCheck},
        DispatchCase{"dos_prompt_no_command", "C:\\> pelmo HH", "HH", Ran::kDailyCheck},
        DispatchCase{"dos_prompt_two_blanks", "C:\\> pelmo  H", "H", Ran::kHelp},
        // Without a blank of its own the screen's word is the second argument.
        DispatchCase{"prompt_without_blank", "C:\\>pelmo V", "V", Ran::kListing},
        DispatchCase{"prompt_without_blank_no_command", "C:\\>pelmo x", "x", Ran::kDailyCheck},
        DispatchCase{"screen_word_wins_over_the_argument", "C:\\>pelmo V H", "V", Ran::kHelp},
        DispatchCase{"screen_word_wins_over_a_non_command", "C:\\>pelmo x V", "x", Ran::kListing},
        // Prompts with blanks of their own.
        DispatchCase{"fish", "user@host ~> pelmo V", "V", Ran::kListing},
        DispatchCase{"fedora", "[user@host ~]$ pelmo v", "v", Ran::kListing},
        DispatchCase{"virtualenv", "(venv) user@host:~$ pelmo H", "H", Ran::kHelp},
        DispatchCase{"directory_with_a_blank", "user@host:~/my files$ pelmo V", "V", Ran::kListing},
        DispatchCase{"after_another_command", "C:\\> sleep 1; pelmo H", "H", Ran::kHelp},
        DispatchCase{"fish_bare", "user@host ~> pelmo", "", Ran::kDailyCheck},
        DispatchCase{"fedora_no_command", "[user@host ~]$ pelmo help", "help", Ran::kDailyCheck},
        // Fewer than two blanks: no word on the screen, the daily check.
        DispatchCase{"no_blank_bare", kRowWithoutBlank, "", Ran::kDailyCheck},
        DispatchCase{"no_blank_no_command", kRowWithoutBlank, "x", Ran::kDailyCheck},
        DispatchCase{"no_blank_with_a_command", kRowWithoutBlank, "H", Ran::kHelp},
        DispatchCase{"one_blank_with_a_command", kRowWithOneBlank, "V", Ran::kListing},
        // A window wider than the screen: the word past column 80.
        DispatchCase{"wide_window", kLongPrompt + "pelmo V", "V", Ran::kListing, true, 200},
        DispatchCase{"wide_window_bare", kLongPrompt + "pelmo", "", Ran::kDailyCheck, true, 200},
        // A screen that could not be read back: the first argument, whatever the row.
        DispatchCase{"unread_screen", "", "V", Ran::kListing, false},
        DispatchCase{"unread_screen_bare", "", "", Ran::kDailyCheck, false},
        DispatchCase{"unread_row_without_blanks", kRowWithoutBlank, "h", Ran::kHelp, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
