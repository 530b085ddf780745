// Running a tmux command by speaking tmux's client protocol to the server of
// the pane over its socket, instead of starting the tmux client for it. The
// server takes one connection with the identify messages and the command,
// and answers with what the command printed and its exit status.
// The messages themselves are built and read in terminal/tmux_messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/waiting.h"

namespace platform {

// The outcome of one request over the socket.
struct TmuxSocketAnswer {
  enum class Outcome {
    kPrinted,   // the command succeeded; output holds what it printed
    kNoAnswer,  // the server took longer than the timeout, or printed far too much
    kFallBack,  // the tmux client must be asked instead
  };
  Outcome outcome = Outcome::kFallBack;
  std::string output;
};

// Words (a command line, ";" between commands) sent to the server at
// socket_path as this is made; the answer is waited for only when asked, so
// that the server works on it while the caller does something else.
class TmuxServerRequest {
 public:
  TmuxServerRequest(const std::string& socket_path, const std::vector<std::string>& words,
                    int timeout_ms);
  ~TmuxServerRequest();
  TmuxServerRequest(const TmuxServerRequest&) = delete;
  TmuxServerRequest& operator=(const TmuxServerRequest&) = delete;

  // Waits for the answer, until timeout_ms from the request; asked once.
  TmuxSocketAnswer Answer();

 private:
  int fd_ = -1;
  WaitClock::time_point deadline_;
  // How it ended before an answer could be waited for.
  std::optional<TmuxSocketAnswer::Outcome> ended_;
};

// Runs words on the server at socket_path: a request, and its answer at once.
TmuxSocketAnswer AskTmuxServer(const std::string& socket_path,
                               const std::vector<std::string>& words, int timeout_ms);

// RunTmuxCommand's words, sent over the socket at once; what they printed is
// waited for when asked.
class TmuxCommand {
 public:
  TmuxCommand(std::string_view tmux_variable, std::vector<std::string> words, int timeout_ms);

  // As RunTmuxCommand gives it; asked once.
  std::optional<std::string> Output();

 private:
  std::vector<std::string> words_;
  int timeout_ms_;
  TmuxServerRequest request_;
};

// Runs words on the server named by tmux_variable ($TMUX: the socket, its pid
// and a session index, comma-separated) and gives what they printed: over
// the socket, or through the tmux client (as `tmux words...`) when the
// server's answer was anything but the plain reply. Nullopt when the command
// failed or gave no answer within timeout_ms.
std::optional<std::string> RunTmuxCommand(std::string_view tmux_variable,
                                          const std::vector<std::string>& words, int timeout_ms);

}  // namespace platform
