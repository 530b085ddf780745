#include "commands/commands.h"
#include "console/console.h"

namespace commands {

// Not built yet: ends the run quietly.
void DailyCheck() { console::EndProgram(); }

}  // namespace commands
