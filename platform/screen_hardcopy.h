// The visible rows of a GNU screen window, as its hardcopy command writes
// them: one line per row, trailing blanks dropped, Latin-1 bytes.
#pragma once

#include <optional>
#include <string>

#include "platform/child_process.h"
#include "platform/waiting.h"

namespace platform {

// Has the screen server of session write the hardcopy of window into a pipe
// of this process, named by its /proc path; when that path cannot be used,
// or nothing came through it, into a file in a temporary directory. The
// screen client runs from the request on while the caller does other work;
// Take gives the hardcopy as soon as it has come, nullopt when screen could
// not be asked or wrote nothing in time. The client, still on its way out
// then, is waited for at the request's end, as one never taken is, and
// killed there once timeout_ms have passed since it started; at the run's
// end Release lets it go sooner.
// write_wait_ms is how long the server may take to write once its client
// has returned.
class ScreenHardcopyRequest {
 public:
  ScreenHardcopyRequest(const std::string& session, const std::string& window, int timeout_ms,
                        int write_wait_ms = 300);
  ~ScreenHardcopyRequest();
  ScreenHardcopyRequest(const ScreenHardcopyRequest&) = delete;
  ScreenHardcopyRequest& operator=(const ScreenHardcopyRequest&) = delete;

  // Once only.
  std::optional<std::string> Take();

  // For the end of the run: a client that has given its hardcopy has done
  // its part and is on its way out. It is killed, not waited for, and the
  // system reaps it once this process is gone, so that the run's end does
  // not wait on it. Any other client is finished as at the request's end.
  void Release();

 private:
  void ClosePipe();

  std::string session_;
  std::string window_;
  int timeout_ms_;
  int write_wait_ms_;
  WaitClock::time_point client_deadline_;  // its start and timeout_ms
  bool given_ = false;                     // Take had the hardcopy through the pipe
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::optional<StartedChild> client_;  // asked to write into the pipe
};

}  // namespace platform
