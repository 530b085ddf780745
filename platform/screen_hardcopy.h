// The visible rows of a GNU screen window, as its hardcopy command writes
// them: one line per row, trailing blanks dropped, Latin-1 bytes.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Has the screen server of session write the hardcopy of window into a pipe
// of this process, named by its /proc path; when that path cannot be used,
// or nothing came through it, into a file in a temporary directory. Nullopt
// when screen could not be asked or wrote nothing in time.
// write_wait_ms is how long the server may take to write once its client
// has returned.
std::optional<std::string> ScreenHardcopy(const std::string& session, const std::string& window,
                                          int timeout_ms, int write_wait_ms = 300);

}  // namespace platform
