// The program's arguments: --help (-h) and --version, and the first argument,
// which stands in for the command word where the screen cannot be read or
// names no command.
#pragma once

#include <optional>
#include <string>

#include "console/text.h"

namespace app {

// What the options ask for, before anything else is done: the text of --help
// (or -h) or --version on standard output with status 0, or for any other
// argument that begins with '-', the usage line and a pointer to --help on
// standard error with status 2. The first option given decides; nullopt when
// there is none.
struct OptionAnswer {
  std::string text;
  int status = 0;  // 0: to standard output; otherwise to standard error
};
std::optional<OptionAnswer> AnswerOptions(int argc, const char* const* argv);

// The first argument as the command line's row would show it between the
// second and third blanks: up to its first blank, at most 77 characters.
// Empty without one.
console::Text FirstArgument(int argc, const char* const* argv);

}  // namespace app
