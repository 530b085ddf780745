// pelmo: reminds of the disk backup, the defragmentation and dated alarms.
// The command is read back from the screen; where the screen cannot be read,
// or its word names no command, it is the first argument.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/arguments.h"
#include "app/start_up.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "store/notices.h"

namespace {

// A descriptor 0, 1 or 2 that the caller closed is opened on /dev/null, so
// that no file the run opens takes its number: the help screen would go
// into the data file.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Nowhere to say so: a run that could not get them ends here.
    if (opened != fd) std::_Exit(0);
  }
}

// Where a file is named relative to the directory the run ended in.
std::string Absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  char directory[4096];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  return std::string(directory) + (directory[1] == '\0' ? "" : "/") + path;
}

// "pelmo: /home/u/nextdate.dat: Permission denied (the system's words)".
std::string FailureLine(const console::Failure& failure) {
  std::string line = "pelmo: " + Absolute(failure.file) + ": " + failure.message;
  if (!failure.cause.empty()) line += " (" + failure.cause + ")";
  return line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  // Before the terminal is taken over: these touch nothing but the output.
  if (const auto answer = app::AnswerOptions(argc, argv)) {
    std::fputs(answer->text.c_str(), answer->status == 0 ? stdout : stderr);
    return answer->status;
  }
  platform::PosixTerminal terminal;
  // A file size limit on the screen written to a file (ulimit -f) is a
  // failed write to report, not the end of the run.
  if (!terminal.OutputIsTerminal()) std::signal(SIGXFSZ, SIG_IGN);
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
  for (const std::string& line : store::TakeNotices()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!failed.file.empty()) {
    std::fputs(FailureLine(failed).c_str(), stderr);
  } else if (failed.message.empty() && !failed.cause.empty()) {
    std::fprintf(stderr, "pelmo: %s\n", failed.cause.c_str());
  }
  if (terminal.OutputError() != 0)
    std::fprintf(stderr, "pelmo: standard output: %s\n", std::strerror(terminal.OutputError()));
  return status;
}
