// Commands still to come end the run quietly.
#include "commands/commands.h"
#include "console/console.h"

namespace commands {

void DailyCheck() { console::EndProgram(); }
void AddAlarm() { console::EndProgram(); }
void EraseAlarms() { console::EndProgram(); }
void ViewStoredData() { console::EndProgram(); }

}  // namespace commands
