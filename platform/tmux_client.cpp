/*
 * Sends a tmux command to the server's socket on construction and reads the reply later, both
 * measured against a deadline fixed at the start. ended_ links the two halves: while it holds an
 * outcome, Answer returns that without touching the socket; empty means the request went out whole
 * and a reply can be read. TmuxCommand then turns the outcome into text, nothing, or a run of the
 * tmux program.
 */
#include "platform/tmux_client.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/child_process.h"
#include "platform/compat.h"
#include "platform/waiting.h"
#include "terminal/tmux_messages.h"

namespace platform {

namespace {

constexpr std::size_t kLargestMessage = terminal::kLargestTmuxMessage;
using terminal::BuildTmuxRequest;
using terminal::TmuxReplyReader;

std::string WorkingDirectory() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) == nullptr) return "/";
  return path;
}

// All of bytes, or false; errno tells why (EAGAIN: the send timeout passed).
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = compat::SendWithoutSignal(fd, bytes.data(), bytes.size());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // A send may take only part of the bytes; the rest goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool TimedOut() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT; }

}  // namespace

TmuxServerRequest::TmuxServerRequest(const std::string& socket_path,
                                     const std::vector<std::string>& words, int timeout_ms)
    : deadline_(WaitClock::now() + std::chrono::milliseconds(timeout_ms)) {
  using Outcome = TmuxSocketAnswer::Outcome;
  // Stands for each early return below; it is cleared only once the whole request is sent.
  ended_ = Outcome::kFallBack;
  // Messages are in host byte order, and the length's layout differs between
  // versions on a big-endian machine.
  if constexpr (std::endian::native != std::endian::little) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, so that a zero byte from the cleared address always
  // ends it.
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) return;
  socket_path.copy(address.sun_path, socket_path.size());

  const char* term = std::getenv("TERM");
  const std::optional<std::string> request =
      BuildTmuxRequest({term == nullptr ? "" : term, WorkingDirectory(), getpid()}, words);
  if (!request) return;

  fd_ = compat::OpenUnixStreamSocket();
  if (fd_ < 0) return;
  // Connecting and sending wait no longer than the whole request may.
  const timeval send_timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // The timeout is split into seconds and microseconds: 1500 ms gives 1 and 500000.
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  int connected;
  do {
    connected = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0 || !SendAll(fd_, *request)) {
    // Reads the errno that connect or SendAll left, so no other call may come between. A timeout
    // rules out the tmux client, while a refused or missing socket leads to it.
    ended_ = TimedOut() ? Outcome::kNoAnswer : Outcome::kFallBack;
    return;
  }
  ended_.reset();
}

TmuxServerRequest::~TmuxServerRequest() {
  if (fd_ >= 0) close(fd_);
}

TmuxSocketAnswer TmuxServerRequest::Answer() {
  using Outcome = TmuxSocketAnswer::Outcome;
  if (ended_) return {*ended_, {}};
  // Marks the request as used: a second call falls back instead of reading a connection whose
  // reply is already consumed.
  ended_ = Outcome::kFallBack;
  TmuxReplyReader reader;
  TmuxReplyReader::State state = TmuxReplyReader::State::kReading;
  char buffer[kLargestMessage];
  while (state == TmuxReplyReader::State::kReading) {
    pollfd waiting{fd_, POLLIN, 0};
    // The wait is worked out again each round from the fixed deadline, so a reply arriving in many
    // pieces gets no extra time.
    const int ready = poll(&waiting, 1, MillisecondsUntil(deadline_));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {Outcome::kNoAnswer, {}};
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The connection closed or failed; the state the reader gives for what came before decides
      // the outcome.
      state = reader.End();
      break;
    }
    std::string answer;
    // A stream socket keeps no message boundaries, so a piece may end inside a message; the one
    // reader therefore serves all rounds.
    state = reader.Take(std::string_view(buffer, static_cast<std::size_t>(got)), answer);
    // A failed answer shows as the end of the connection.
    if (!answer.empty()) SendAll(fd_, answer);
  }
  // The client would print the same flood.
  if (state == TmuxReplyReader::State::kTooLong) return {Outcome::kNoAnswer, {}};
  if (state != TmuxReplyReader::State::kFinished) return {Outcome::kFallBack, {}};
  return {Outcome::kPrinted, reader.Output()};
}

TmuxSocketAnswer AskTmuxServer(const std::string& socket_path,
                               const std::vector<std::string>& words, int timeout_ms) {
  return TmuxServerRequest(socket_path, words, timeout_ms).Answer();
}

// The socket path is what precedes the first comma, "/tmp/s" from "/tmp/s,12,0", or the whole text
// without one. request_ is built from words_, not from the moved-from parameter, so words_ must
// stay declared before it.
TmuxCommand::TmuxCommand(std::string_view tmux_variable, std::vector<std::string> words,
                         int timeout_ms)
    : words_(std::move(words)),
      timeout_ms_(timeout_ms),
      request_(std::string(tmux_variable.substr(0, tmux_variable.find(','))), words_, timeout_ms) {}

std::optional<std::string> TmuxCommand::Output() {
  TmuxSocketAnswer answer = request_.Answer();
  switch (answer.outcome) {
    case TmuxSocketAnswer::Outcome::kPrinted:
      return std::move(answer.output);
    case TmuxSocketAnswer::Outcome::kNoAnswer:
      // The tmux client would wait for the same server.
      return std::nullopt;
    case TmuxSocketAnswer::Outcome::kFallBack:
      break;
  }
  std::vector<std::string> argv = {"tmux"};
  argv.insert(argv.end(), words_.begin(), words_.end());
  return RunAndCapture(argv, timeout_ms_);
}

std::optional<std::string> RunTmuxCommand(std::string_view tmux_variable,
                                          const std::vector<std::string>& words, int timeout_ms) {
  return TmuxCommand(tmux_variable, words, timeout_ms).Output();
}

}  // namespace platform
