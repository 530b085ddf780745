/*
 * Fixes a steady-clock deadline before each wait, so that one a signal interrupts resumes with
 * only the time left.
 */
#include "platform/waiting.h"

#include <cerrno>

#include "platform/compat.h"

namespace platform {

int MillisecondsUntil(WaitClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaitClock::now()).count();
  // Clamped, since poll() takes a negative timeout as no limit.
  return left > 0 ? static_cast<int>(left) : 0;
}

int PollForInput(pollfd* fds, std::size_t count, int timeout_ms) {
  return compat::PollForInput(fds, static_cast<nfds_t>(count), timeout_ms);
}

bool WaitForInput(int fd, int timeout_ms) {
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    // A negative timeout_ms makes a deadline already past, hence the -1.
    const int ready = PollForInput(&waiting, 1, timeout_ms < 0 ? -1 : MillisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace platform

namespace platform {

void Pause(int milliseconds) {
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(milliseconds);
  // With no descriptors to watch, poll() returns 0 only once the time is up.
  while (poll(nullptr, 0, MillisecondsUntil(deadline)) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
