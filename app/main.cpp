// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen; where the screen cannot be read,
// or its word names no command, it is the first argument.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/arguments.h"
#include "app/start_up.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "platform/standard_streams.h"
#include "store/notices.h"

namespace {

// "pelmo: /home/u/nextdate.dat: Permission denied (the system's words)".
std::string FailureLine(const console::Failure& failure) {
  std::string line = "pelmo: " + platform::AbsolutePath(failure.file) + ": " + failure.message;
  if (!failure.cause.empty()) line += " (" + failure.cause + ")";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // Nowhere to say so: a run that could not get them ends here.
  if (!platform::OpenStandardDescriptors()) std::_Exit(0);
  // Before the terminal is taken over: these touch nothing but the output.
  if (const auto answer = app::AnswerOptions(argc, argv)) {
    platform::PrintOut(answer->text, answer->status != 0);
    return answer->status;
  }
  platform::PosixTerminal terminal;
  // GNU screen's client runs while the rest of the run starts.
  terminal.StartReadBack();
  // A file size limit on the screen written to a file (ulimit -f) is a
  // failed write to report, not the end of the run.
  if (!terminal.OutputIsTerminal()) platform::IgnoreFileSizeLimit();
  platform::PosixFileSystem file_system;
  platform::SystemClock clock;
  // Every run, however it ends, comes back here.
  console::Failure failed;
  const int status =
      app::Run(terminal, file_system, clock, app::FirstArgument(argc, argv), &failed);
  // The terminal as the shell had it, then the run's notices, where a script
  // or a cron mail sees them: a failure of the file says which and why (one
  // of the screen or of what was typed the report has said whole), and a
  // screen that could not be written whole.
  terminal.Restore();
  for (const std::string& line : store::TakeNotices()) platform::PrintError(line);
  if (!failed.file.empty()) {
    platform::PrintError(FailureLine(failed));
  } else if (failed.message.empty() && !failed.cause.empty()) {
    platform::PrintError("pelmo: " + failed.cause);
  }
  if (terminal.OutputError() != 0)
    platform::PrintError(std::string("pelmo: standard output: ") +
                         std::strerror(terminal.OutputError()));
  return status;
}
