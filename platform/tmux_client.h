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

// Runs words (a command line, ";" between commands) on the server at
// socket_path.
TmuxSocketAnswer AskTmuxServer(const std::string& socket_path,
                               const std::vector<std::string>& words, int timeout_ms);

// Runs words on the server named by tmux_variable ($TMUX: the socket, its pid
// and a session index, comma-separated) and gives what they printed: over
// the socket, or through the tmux client (as `tmux words...`) when the
// server's answer was anything but the plain reply. Nullopt when the command
// failed or gave no answer within timeout_ms.
std::optional<std::string> RunTmuxCommand(std::string_view tmux_variable,
                                          const std::vector<std::string>& words, int timeout_ms);

}  // namespace platform
