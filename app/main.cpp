// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen; where the screen cannot be read,
// or its word names no command, it is the first argument.
#include <cstdio>
#include <cstdlib>

#include "app/arguments.h"
#include "app/start_up.h"
#include "console/console.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"

namespace {

platform::PosixTerminal* the_terminal = nullptr;

// A command's end is the program's: the terminal is put back and the process
// ends there, with no unwinding back through the run.
[[noreturn]] void EndProcess() {
  the_terminal->Restore();
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Before the terminal is taken over: these touch nothing but the output.
  if (const auto answer = app::AnswerOptions(argc, argv)) {
    std::fputs(answer->text.c_str(), answer->status == 0 ? stdout : stderr);
    return answer->status;
  }
  platform::PosixTerminal terminal;
  the_terminal = &terminal;
  console::OnProgramEnd(EndProcess);
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  return app::Run(terminal, file_system, clock, app::FirstArgument(argc, argv));
}
