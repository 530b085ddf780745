// Running a helper program (tmux, screen) to ask the terminal host what it
// shows, and reading what it gives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Runs argv[0], found on the PATH, with argv as its arguments (no shell),
// input and errors on /dev/null, and gives what it wrote to its output.
// Nullopt when it could not start, did not exit with status 0, or was still
// running after timeout_ms, its output closed or not (it is killed then).
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv, int timeout_ms);

// The same in two halves, so that the caller can work while the helper runs:
// the helper started, then what it wrote once it has exited.
struct StartedChild {
  int pid = -1;
  int output_fd = -1;  // the read end of its output
};
// With c_locale the helper runs in the C locale, which spares it loading the
// user's: for helpers whose answer does not depend on it.
std::optional<StartedChild> StartAndCapture(const std::vector<std::string>& argv,
                                            bool c_locale = false);
std::optional<std::string> FinishCapture(const StartedChild& child, int timeout_ms);

// The most a capture of a screen may be; more is not a screen.
inline constexpr std::size_t kLargestCapture = std::size_t{4} << 20;

// Appends what fd gives until its end; false when that took longer than
// timeout_ms in all, gave more than kLargestCapture or reading failed.
bool ReadToEnd(int fd, int timeout_ms, std::string& output);

}  // namespace platform
