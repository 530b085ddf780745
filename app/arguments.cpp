/*
 * Turns argv into either an immediate answer or a command word. AnswerOptions looks through the
 * arguments and returns text and a status without printing; main prints them and ends before the
 * terminal is taken over. Only after nullopt does main call FirstArgument, whose result
 * CommandWord weighs against the word on the screen, so no word starting with '-' gets that far.
 */
#include "app/arguments.h"

#include <algorithm>
#include <string_view>

#ifndef PELMO_VERSION
#error "PELMO_VERSION must give the program's version"
#endif

namespace app {

namespace {

// A row read as 79 columns has 77 left after the two blanks that come before the word.
constexpr std::size_t kLongestWord = 77;
constexpr int kUsageStatus = 2;  // a command line the program cannot take

constexpr std::string_view kUsage =
    "Usage: pelmo [COMMAND]\n"
    "       pelmo -h | --help | --version\n"
    "Reminds of the disk backup, the defragmentation and dated alarms.\n"
    "\n"
    "  (none)  the daily check: what is due, and the alarms whose date has come\n"
    "  A       add an alarm\n"
    "  B       the backup is next due 7 days from today\n"
    "  D       the defragmentation is next due 20 days from today\n"
    "  2       both B and D\n"
    "  E       show each alarm; press E to erase it\n"
    "  V       list both due dates and every alarm\n"
    "  H       the list of commands\n"
    "\n"
    "The command is read back from the screen: the word between the second and\n"
    "third blanks of the row above the cursor, in a tmux pane, a GNU screen window\n"
    "or on the Linux console. Where that word names no command, or the screen\n"
    "cannot be read, it is COMMAND.\n"
    "\n"
    "Data file: nextdate.dat in the current directory when it has content, else\n"
    "the one in $HOME. When neither has content, the run is a first run: it\n"
    "creates the file in $HOME and sets both due dates.\n";

}  // namespace

std::optional<OptionAnswer> AnswerOptions(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return OptionAnswer{std::string(kUsage)};
    if (argument == "--version") return OptionAnswer{"pelmo " PELMO_VERSION "\n"};
    // Nothing is touched for an option the program does not know: a typo
    // must not become a daily check that waits at its prompts.
    if (argument.starts_with('-')) {
      // The + 1 keeps the newline, so the error text below starts on its own line.
      const std::string_view usage = kUsage.substr(0, kUsage.find('\n') + 1);
      return OptionAnswer{std::string(usage) + "pelmo: unknown option '" + std::string(argument) +
                              "'; try 'pelmo --help'\n",
                          kUsageStatus};
    }
  }
  return std::nullopt;
}

console::Text FirstArgument(int argc, const char* const* argv) {
  if (argc < 2) return console::Text();
  const std::string_view argument = argv[1];
  // Without a blank, find gives npos and min picks 77, which substr cuts to the argument's length:
  // "A" stays "A", "A now" becomes "A", and " A" becomes the empty word.
  return console::Text(argument.substr(0, std::min(argument.find(' '), kLongestWord)));
}

}  // namespace app
