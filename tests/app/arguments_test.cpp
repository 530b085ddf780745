/*
 * Checks how the command line is read before any command runs: which arguments get an immediate
 * answer, what that answer says, and which word counts as the first argument. The test cases turn
 * a list of arguments into a CommandLine, whose argc and argv go to AnswerOptions or
 * FirstArgument. InformationAsked reduces an answer to one Asked value for the table test, while
 * Text hands back the wording itself.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

// argv as main gets it: the program's name, then the arguments.
struct CommandLine {
  explicit CommandLine(std::vector<std::string> arguments) : words(std::move(arguments)) {
    words.insert(words.begin(), "pelmo");
    // Pointers are taken only after the insert, which moves the strings and would leave earlier
    // c_str() results dangling.
    for (const std::string& word : words) pointers.push_back(word.c_str());
  }
  int argc() const { return static_cast<int>(pointers.size()); }
  // Unlike main's argv, no null pointer follows the last word, so callers must stop at argc.
  const char* const* argv() const { return pointers.data(); }
  std::vector<std::string> words;
  std::vector<const char*> pointers;
};

enum class Asked { kNothing, kHelp, kVersion, kUnknownOption };

Asked InformationAsked(const std::vector<std::string>& arguments) {
  const CommandLine line(arguments);
  const std::optional<OptionAnswer> answer = AnswerOptions(line.argc(), line.argv());
  if (!answer) return Asked::kNothing;
  // The status must be tested before the text, because the answer to an unknown option also starts
  // with the usage line.
  if (answer->status == 2) return Asked::kUnknownOption;
  EXPECT_EQ(answer->status, 0);
  return answer->text.starts_with("Usage: pelmo") ? Asked::kHelp : Asked::kVersion;
}

std::string Text(const std::vector<std::string>& arguments) {
  const CommandLine line(arguments);
  return AnswerOptions(line.argc(), line.argv()).value().text;
}

// The first argument starting with a dash decides: "--foo --help" is unknown, "--help --foo" is
// help, and plain words such as V are passed over.
TEST(AnswerOptions, OnlyTheExactOptionsAskForInformation) {
  const struct {
    std::vector<std::string> arguments;
    Asked asked;
  } cases[] = {
      {{}, Asked::kNothing},
      {{"V"}, Asked::kNothing},
      {{"-h"}, Asked::kHelp},
      {{"help"}, Asked::kNothing},
      {{"-H"}, Asked::kUnknownOption},
      {{"-v"}, Asked::kUnknownOption},
      {{"-help"}, Asked::kUnknownOption},
      {{"--HELP"}, Asked::kUnknownOption},
      {{"--help=x"}, Asked::kUnknownOption},
      {{"-"}, Asked::kUnknownOption},
      {{"V", "--foo"}, Asked::kUnknownOption},
      {{"--foo", "--help"}, Asked::kUnknownOption},
      {{"--help", "--foo"}, Asked::kHelp},
      {{"--help"}, Asked::kHelp},
      {{"--version"}, Asked::kVersion},
      {{"V", "--help"}, Asked::kHelp},
      {{"--version", "--help"}, Asked::kVersion},
      {{"B", "-h", "--version"}, Asked::kHelp},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += argument + " ";
    EXPECT_EQ(InformationAsked(c.arguments), c.asked) << "pelmo " << joined;
  }
}

TEST(AnswerOptions, AnUnknownOptionGetsTheUsageLineAndAPointerToHelp) {
  EXPECT_EQ(Text({"--foo"}),
            "Usage: pelmo [COMMAND]\n"
            "pelmo: unknown option '--foo'; try 'pelmo --help'\n");
}

TEST(AnswerOptions, VersionIsOneLine) {
  const std::string text = Text({"--version"});
  EXPECT_TRUE(text.starts_with("pelmo ")) << text;
  // The first newline being the last character proves there is exactly one.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// It goes to a terminal of 80 columns at least.
TEST(AnswerOptions, UsageLinesFitTheScreen) {
  std::istringstream usage(Text({"--help"}));
  for (std::string row; std::getline(usage, row);) EXPECT_LE(row.size(), 79u) << row;
}

// The word ends at the first blank, so " V" gives nothing, and is cut to 77 characters, the room
// from column 3 to 79.
TEST(FirstArgument, IsTheWordTheCommandLineRowWouldShow) {
  const struct {
    std::vector<std::string> arguments;
    std::string word;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"V"}, "V"},
      {{"V", "H"}, "V"},
      {{"hELp"}, "hELp"},
      {{"B x"}, "B"},
      {{" V"}, ""},
      {{std::string(78, 'w')}, std::string(77, 'w')},
  };
  for (const auto& c : cases) {
    const CommandLine line(c.arguments);
    EXPECT_EQ(FirstArgument(line.argc(), line.argv()), c.word)
        << (c.arguments.empty() ? "no argument" : c.arguments[0]);
  }
}

}  // namespace
}  // namespace app
