#include "platform/raw_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {

constexpr std::array<int, 9> kSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                         SIGBUS,  SIGFPE,  SIGILL, SIGABRT};

// What the signal handlers need, set up before they are installed.
struct SavedState {
  int input_fd = -1;
  int output_fd = -1;
  termios settings{};
  volatile std::sig_atomic_t have_settings = 0;
  volatile std::sig_atomic_t scroll_region_set = 0;
  std::array<struct sigaction, kSignals.size()> previous_actions{};
};

SavedState saved;

void PutTerminalBack() {
  if (saved.have_settings) tcsetattr(saved.input_fd, TCSANOW, &saved.settings);
  if (saved.scroll_region_set) {
    saved.scroll_region_set = 0;
    [[maybe_unused]] ssize_t ignored = write(saved.output_fd, "\x1b[r", 3);
  }
}

// Only async-signal-safe calls. SA_RESETHAND has put the default action back,
// so the signal raised again ends the process once this returns (a fault
// simply happens again).
void OnFatalSignal(int signal_number) {
  const int saved_errno = errno;
  PutTerminalBack();
  raise(signal_number);
  errno = saved_errno;
}

}  // namespace

RawMode::RawMode(int input_fd, int output_fd) {
  saved.input_fd = input_fd;
  saved.output_fd = output_fd;
  saved.have_settings = 0;
  saved.scroll_region_set = 0;
  const bool input_is_terminal = isatty(input_fd) == 1;
  if (!input_is_terminal && isatty(output_fd) != 1) return;

  termios raw{};
  if (input_is_terminal && tcgetattr(input_fd, &saved.settings) == 0) {
    raw = saved.settings;
    saved.have_settings = 1;
  }

  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    sigaction(kSignals[i], &action, &saved.previous_actions[i]);
  active_ = true;

  if (!saved.have_settings) return;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(input_fd, TCSANOW, &raw);
}

RawMode::~RawMode() { Restore(); }

void RawMode::Restore() {
  if (!active_) return;
  active_ = false;
  PutTerminalBack();
  saved.have_settings = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    sigaction(kSignals[i], &saved.previous_actions[i], nullptr);
}

void RawMode::NoteScrollRegion(bool set) { saved.scroll_region_set = set ? 1 : 0; }

}  // namespace platform
