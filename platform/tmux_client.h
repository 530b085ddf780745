// Running a tmux command by speaking tmux's client protocol to the server of
// the pane over its socket, instead of starting the tmux client for it. The
// server takes one connection with the identify messages and the command,
// and answers with what the command printed and its exit status.
//
// Up to tmux 3.5 the server ends itself, with every session of the user, on
// a malformed identify or command message: the messages are built only here,
// and anything the server answers that is not the plain expected reply
// leaves the work to the tmux client.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the server learns of its client.
struct TmuxClientIdentity {
  std::string term;               // $TERM
  std::string working_directory;  // an absolute path
  int pid = 0;
};

// The identify messages (UTF-8 flag, terminal, no tty, working directory,
// pid, done) and then the command: its word count and each word with its
// NUL. Nullopt when a message would pass tmux's largest or a text holds a NUL.
std::optional<std::string> BuildTmuxRequest(const TmuxClientIdentity& identity,
                                            const std::vector<std::string>& words);

// The client's answer to the server's opening of a stream for printing.
std::string BuildTmuxWriteReady(int stream);

// Follows the server's reply as its bytes arrive.
class TmuxReplyReader {
 public:
  enum class State {
    kReading,     // more to come
    kFinished,    // the command ended with status 0; Output() is what it printed
    kUnexpected,  // anything else: another version, an error, an unknown message
  };

  // Takes the next bytes; appends to answer what the client must send back.
  State Take(std::string_view bytes, std::string& answer);
  // The connection has ended.
  State End();
  const std::string& Output() const { return output_; }

 private:
  State Dispatch(unsigned type, std::string_view payload, std::string& answer);

  State state_ = State::kReading;
  std::string pending_;  // the start of a message not yet whole
  std::string output_;
  bool output_open_ = false;
};

// The outcome of one request over the socket.
struct TmuxSocketAnswer {
  enum class Outcome {
    kPrinted,   // the command succeeded; output holds what it printed
    kNoAnswer,  // the server took longer than the timeout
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
