// tmux's client protocol as bytes: the request that a client sends to run a
// command, and the reading of the server's reply. No system call here, so
// recorded frames can be checked as they are.
//
// Up to tmux 3.5 the server ends itself, with every session of the user, on
// a malformed identify or command message: the messages are built only here,
// and anything the server answers that is not the plain expected reply is
// kUnexpected, which leaves the work to the tmux client.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// The largest message tmux sends or takes, header included.
inline constexpr std::size_t kLargestTmuxMessage = 16384;
// The most a reply may print: a capture of the largest pane anyone uses is a
// few hundred KiB. A server that sends more is not believed.
inline constexpr std::size_t kLargestTmuxOutput = std::size_t{1} << 20;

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
    kTooLong,     // it printed more than kLargestTmuxOutput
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

}  // namespace terminal
