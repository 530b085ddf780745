#include "platform/raw_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/compat.h"

namespace platform {

namespace {

enum class Handling { kNone, kEnding, kStop, kNote };

// Every signal whose default action ends the process puts the terminal back
// first; SIGPIPE is ignored for the whole run instead. Those ignored by
// default are left alone.
Handling HandlingOf(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:  // cannot be caught
    case SIGPIPE:
      return Handling::kNone;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return Handling::kStop;
    case SIGCONT:
    case SIGWINCH:
      return Handling::kNote;
    default:
      return compat::EndsProcessByDefault(signal_number) ? Handling::kEnding : Handling::kNone;
  }
}

static_assert(std::atomic<bool>::is_always_lock_free, "the handlers set flags");

// What the signal handlers need, set up before they are installed.
struct SavedState {
  int input_fd = -1;
  int output_fd = -1;
  termios settings{};
  termios raw{};
  volatile std::sig_atomic_t have_settings = 0;
  volatile std::sig_atomic_t scroll_region_set = 0;
  // A self-pipe: the handlers write a byte to wake the poll() of a wait.
  int wake_read = -1;
  volatile std::sig_atomic_t wake_write = -1;
  std::atomic<bool> continued{false};
  std::atomic<bool> resized{false};
  sigset_t handled{};  // blocked while any of the handlers runs
  std::array<bool, compat::kSignalLimit> installed{};
  std::array<struct sigaction, compat::kSignalLimit> previous_actions{};
};

SavedState saved;

// A job in the background does not own the terminal's settings; the job in
// the foreground does. A terminal that is not the controlling one has no
// foreground to ask about.
bool InBackground() {
  const pid_t foreground = tcgetpgrp(saved.input_fd);
  return foreground != -1 && foreground != getpgrp();
}

void SetSettings(const termios& settings) {
  while (tcsetattr(saved.input_fd, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

void PutTerminalBack() {
  if (saved.have_settings && !InBackground()) SetSettings(saved.settings);
  if (saved.scroll_region_set) {
    saved.scroll_region_set = 0;
    [[maybe_unused]] ssize_t ignored = write(saved.output_fd, "\x1b[r", 3);
  }
}

void Note(std::atomic<bool>& flag) {
  flag.store(true);
  const int fd = saved.wake_write;
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t ignored = write(fd, "", 1);
}

// The handlers make only async-signal-safe calls and keep errno.

// SA_RESETHAND has put the default action back, so the signal raised again
// ends the process once this returns (a fault simply happens again).
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  PutTerminalBack();
  raise(signal_number);
  errno = saved_errno;
}

// Stops the process with the shell's settings in place; once it is
// continued, the program's wait takes raw input up again and redraws.
void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  PutTerminalBack();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &stop, &ours);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &ours, nullptr);
  Note(saved.continued);
  errno = saved_errno;
}

// A SIGSTOP cannot be caught: its SIGCONT says the terminal may have changed.
void OnNoteSignal(int signal_number) {
  const int saved_errno = errno;
  Note(signal_number == SIGWINCH ? saved.resized : saved.continued);
  errno = saved_errno;
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// One call per signal sets the handler and saves the action it replaces.
// The handled signals are blocked meanwhile, so that one the parent ignored,
// given back its ignoring straight after, is never caught in between.
void InstallHandlers() {
  sigemptyset(&saved.handled);
  for (int signal_number = 1; signal_number < compat::kSignalLimit; ++signal_number)
    if (HandlingOf(signal_number) != Handling::kNone) sigaddset(&saved.handled, signal_number);

  sigset_t unblocked;
  sigprocmask(SIG_BLOCK, &saved.handled, &unblocked);
  for (int signal_number = 1; signal_number < compat::kSignalLimit; ++signal_number) {
    const Handling handling = HandlingOf(signal_number);
    if (handling == Handling::kNone) continue;
    struct sigaction action {};
    action.sa_mask = saved.handled;
    if (handling == Handling::kEnding) {
      action.sa_handler = OnEndingSignal;
      action.sa_flags = SA_RESETHAND;
    } else {
      action.sa_handler = handling == Handling::kStop ? OnStopSignal : OnNoteSignal;
      action.sa_flags = SA_RESTART;
    }
    struct sigaction& previous = saved.previous_actions[signal_number];
    // The C library keeps a few real-time signals for itself and refuses them.
    if (sigaction(signal_number, &action, &previous) != 0) continue;
    // What the parent chose to ignore stays ignored.
    if (handling != Handling::kNote && Ignored(previous)) {
      sigaction(signal_number, &previous, nullptr);
      continue;
    }
    saved.installed[signal_number] = true;
  }
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);
}

}  // namespace

RawMode::RawMode(int input_fd, int output_fd) {
  saved.input_fd = input_fd;
  saved.output_fd = output_fd;
  saved.have_settings = 0;
  saved.scroll_region_set = 0;
  saved.continued = false;
  saved.resized = false;
  const bool input_is_terminal = isatty(input_fd) == 1;
  if (!input_is_terminal && isatty(output_fd) != 1) return;

  if (input_is_terminal && tcgetattr(input_fd, &saved.settings) == 0) {
    saved.raw = saved.settings;
    saved.have_settings = 1;
  }
  int wake[2];
  if (compat::OpenPipe(wake, O_NONBLOCK) == 0) {
    saved.wake_read = wake[0];
    saved.wake_write = wake[1];
  }
  InstallHandlers();
  active_ = true;

  if (!saved.have_settings) return;
  termios& raw = saved.raw;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetSettings(raw);
}

RawMode::~RawMode() { Restore(); }

void RawMode::Restore() {
  if (!active_) return;
  active_ = false;
  PutTerminalBack();
  saved.have_settings = 0;
  for (int signal_number = 1; signal_number < compat::kSignalLimit; ++signal_number) {
    if (!saved.installed[signal_number]) continue;
    sigaction(signal_number, &saved.previous_actions[signal_number], nullptr);
    saved.installed[signal_number] = false;
  }
  if (saved.wake_read >= 0) {
    close(saved.wake_read);
    close(saved.wake_write);
    saved.wake_read = -1;
    saved.wake_write = -1;
  }
}

void RawMode::NoteScrollRegion(bool set) { saved.scroll_region_set = set ? 1 : 0; }

int RawMode::SignalFd() const { return active_ ? saved.wake_read : -1; }

RawMode::Happened RawMode::TakeHappened() {
  Happened happened;
  if (!active_) return happened;
  char drained[64];
  while (saved.wake_read >= 0 && read(saved.wake_read, drained, sizeof drained) > 0) {
  }
  happened.continued = saved.continued.exchange(false);
  happened.resized = saved.resized.exchange(false);
  return happened;
}

void RawMode::TakeSignalKeys() {
  if (!active_ || !saved.have_settings || (saved.raw.c_lflag & ISIG) == 0) return;
  termios raw = saved.raw;
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  saved.raw = raw;
  SetSettings(raw);
}

// Run in the background, this stops on SIGTTOU until the job is brought to
// the foreground, where it then takes effect.
void RawMode::Resume() {
  if (active_ && saved.have_settings) SetSettings(saved.raw);
}

// The whole job stops, as with the stop key: a script that runs the program
// stops with it, and the shell learns of it.
bool RawMode::Suspend() {
  if (!active_ || !saved.installed[SIGTSTP]) return false;
  kill(0, SIGTSTP);
  return true;
}

}  // namespace platform
