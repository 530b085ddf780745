// The system's own calls, where CMake found them.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>

#include "tests/platform/compat_checks.h"

TEST(CompatTest, PipeSocketTemporaryFileAndSignalsAsThisSystemMakesThem) {
  CheckPipe();
  CheckSocket();
  CheckSendToAClosedPeer();
  CheckInputWait();
  CheckTemporaryFile();
  CheckOpenWithoutLinks();
  CheckSignalsAndEnvironment();
}

// Each signal's default action, as the system takes it, in a child of its
// own: those that end the process get the handler that puts the terminal
// back, and only those.
TEST(CompatTest, SignalsThatEndTheProcessByDefaultAreTheSystems) {
  for (int signal_number = 1; signal_number < platform::compat::kSignalLimit; ++signal_number) {
    switch (signal_number) {
      case SIGSTOP:
      case SIGTSTP:
      case SIGTTIN:
      case SIGTTOU:
        continue;  // they stop the child
    }
#if PELMO_UNDER_EMULATOR && defined(SIGRTMAX)
    // qemu-user keeps the highest real-time signals for itself.
    if (signal_number > SIGRTMAX - 2) continue;
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      // The C library keeps a few real-time signals for itself.
      if (sigaction(signal_number, &default_action, nullptr) != 0) _exit(2);
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, signal_number);
      sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
      raise(signal_number);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) continue;
    EXPECT_EQ(WIFSIGNALED(status), platform::compat::EndsProcessByDefault(signal_number))
        << "signal " << signal_number << " (" << strsignal(signal_number) << ")";
  }
}
