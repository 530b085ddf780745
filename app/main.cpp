// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen, not from the arguments.
#include "app/start_up.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"

int main() {
  platform::PosixTerminal terminal;
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  return app::Run(terminal, file_system, clock);
}
