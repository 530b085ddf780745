// Waits on a descriptor, sleeping in poll() until input comes or the time is
// up, so that no wait of the program ever spins.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>

namespace platform {

using WaitClock = std::chrono::steady_clock;

// What is left of the time until deadline; 0 once it has passed.
int MillisecondsUntil(WaitClock::time_point deadline);

// poll() for input (POLLIN) on descriptors, terminals among them: select()
// where poll() cannot watch a terminal.
int PollForInput(pollfd* fds, std::size_t count, int timeout_ms);

// Whether input came on fd within timeout_ms (negative: no limit). A signal
// does not cut the wait short.
bool WaitForInput(int fd, int timeout_ms);

}  // namespace platform

namespace platform {

// Sleeps for milliseconds, signals or not.
void Pause(int milliseconds);

}  // namespace platform
