// The program's arguments: --help (-h) and --version, and the first argument,
// which stands in for the command word where the screen cannot be read or
// names no command.
#pragma once

#include <optional>
#include <string>

#include "console/text.h"

namespace app {

// The text that --help (or -h) or --version asks for (the first of them
// given, in any position); nullopt when none is given.
std::optional<std::string> RequestedInformation(int argc, const char* const* argv);

// The first argument as the command line's row would show it between the
// second and third blanks: up to its first blank, at most 77 characters.
// Empty without one.
console::Text FirstArgument(int argc, const char* const* argv);

}  // namespace app
