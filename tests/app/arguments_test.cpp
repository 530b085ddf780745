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
    for (const std::string& word : words) pointers.push_back(word.c_str());
  }
  int argc() const { return static_cast<int>(pointers.size()); }
  const char* const* argv() const { return pointers.data(); }
  std::vector<std::string> words;
  std::vector<const char*> pointers;
};

enum class Asked { kNothing, kHelp, kVersion };

Asked InformationAsked(const std::vector<std::string>& arguments) {
  const CommandLine line(arguments);
  const std::optional<std::string> text = RequestedInformation(line.argc(), line.argv());
  if (!text) return Asked::kNothing;
  return text->starts_with("Usage: pelmo") ? Asked::kHelp : Asked::kVersion;
}

TEST(RequestedInformation, OnlyTheExactOptionsAskForIt) {
  const struct {
    std::vector<std::string> arguments;
    Asked asked;
  } cases[] = {
      {{}, Asked::kNothing},
      {{"V"}, Asked::kNothing},
      {{"-h"}, Asked::kHelp},
      {{"-H"}, Asked::kNothing},
      {{"-help"}, Asked::kNothing},
      {{"--HELP"}, Asked::kNothing},
      {{"--help=x"}, Asked::kNothing},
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

TEST(RequestedInformation, VersionIsOneLine) {
  const CommandLine line({"--version"});
  const std::string text = RequestedInformation(line.argc(), line.argv()).value();
  EXPECT_TRUE(text.starts_with("pelmo ")) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// It goes to a terminal of 80 columns at least.
TEST(RequestedInformation, UsageLinesFitTheScreen) {
  const CommandLine line({"--help"});
  std::istringstream usage(RequestedInformation(line.argc(), line.argv()).value());
  for (std::string row; std::getline(usage, row);) EXPECT_LE(row.size(), 79u) << row;
}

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
