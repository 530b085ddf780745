// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen; where the screen cannot be read,
// or its word names no command, it is the first argument.
#include <cstdio>

#include "app/arguments.h"
#include "app/start_up.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"

int main(int argc, char** argv) {
  // Before the terminal is taken over: these touch nothing but the output.
  if (const auto answer = app::AnswerOptions(argc, argv)) {
    std::fputs(answer->text.c_str(), answer->status == 0 ? stdout : stderr);
    return answer->status;
  }
  platform::PosixTerminal terminal;
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  // Every run, however it ends, comes back here; the terminal's end puts it
  // back as the shell had it.
  return app::Run(terminal, file_system, clock, app::FirstArgument(argc, argv));
}
