// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen; where the screen cannot be read,
// or its word names no command, it is the first argument.
#include <cstdio>
#include <string>

#include "app/arguments.h"
#include "app/start_up.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "store/notices.h"

int main(int argc, char** argv) {
  // Before the terminal is taken over: these touch nothing but the output.
  if (const auto answer = app::AnswerOptions(argc, argv)) {
    std::fputs(answer->text.c_str(), answer->status == 0 ? stdout : stderr);
    return answer->status;
  }
  platform::PosixTerminal terminal;
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  // Every run, however it ends, comes back here.
  const int status = app::Run(terminal, file_system, clock, app::FirstArgument(argc, argv));
  // The terminal as the shell had it, then the run's notices, where a script
  // or a cron mail sees them.
  terminal.Restore();
  for (const std::string& line : store::TakeNotices()) std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}
