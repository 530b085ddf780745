// Running a helper program (tmux, screen) to ask the terminal host what it
// shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Runs argv[0], found on the PATH, with argv as its arguments (no shell),
// input and errors on /dev/null, and gives what it wrote to its output.
// Nullopt when it could not start, did not exit with status 0, or was still
// running after timeout_ms (it is killed then).
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv, int timeout_ms);

}  // namespace platform
