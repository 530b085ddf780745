// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen; where the screen cannot be read,
// or its word names no command, it is the first argument.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/arguments.h"
#include "app/start_up.h"
#include "console/console.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "store/notices.h"

namespace {

platform::PosixTerminal* the_terminal = nullptr;

// After the terminal is put back, where a script or a cron mail sees them.
void PrintNotices() {
  for (const std::string& line : store::TakeNotices()) std::fprintf(stderr, "%s\n", line.c_str());
}

// A command's end is the program's: the terminal is put back and the process
// ends there, with no unwinding back through the run.
[[noreturn]] void EndProcess() {
  the_terminal->Restore();
  PrintNotices();
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Before the terminal is taken over: these touch nothing but the output.
  if (const auto information = app::RequestedInformation(argc, argv)) {
    std::fputs(information->c_str(), stdout);
    return 0;
  }
  platform::PosixTerminal terminal;
  the_terminal = &terminal;
  console::OnProgramEnd(EndProcess);
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  const int status = app::Run(terminal, file_system, clock, app::FirstArgument(argc, argv));
  terminal.Restore();
  PrintNotices();
  return status;
}
