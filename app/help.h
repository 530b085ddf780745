// H: the list of commands.
#pragma once

namespace app {

[[noreturn]] void ShowHelp();

}  // namespace app
