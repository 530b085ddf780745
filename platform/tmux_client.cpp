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

class Socket {
 public:
  Socket() : fd_(compat::OpenUnixStreamSocket()) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// All of bytes, or false; errno tells why (EAGAIN: the send timeout passed).
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = compat::SendWithoutSignal(fd, bytes.data(), bytes.size());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool TimedOut() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT; }

}  // namespace

TmuxSocketAnswer AskTmuxServer(const std::string& socket_path,
                               const std::vector<std::string>& words, int timeout_ms) {
  using Outcome = TmuxSocketAnswer::Outcome;
  // Messages are in host byte order, and the length's layout differs between
  // versions on a big-endian machine.
  if constexpr (std::endian::native != std::endian::little) return {Outcome::kFallBack, {}};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path)
    return {Outcome::kFallBack, {}};
  socket_path.copy(address.sun_path, socket_path.size());

  const char* term = std::getenv("TERM");
  const std::optional<std::string> request =
      BuildTmuxRequest({term == nullptr ? "" : term, WorkingDirectory(), getpid()}, words);
  if (!request) return {Outcome::kFallBack, {}};

  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  Socket connection;
  if (connection.fd() < 0) return {Outcome::kFallBack, {}};
  // Connecting and sending wait no longer than the whole request may.
  const timeval send_timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  int connected;
  do {
    connected =
        connect(connection.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0 || !SendAll(connection.fd(), *request))
    return {TimedOut() ? Outcome::kNoAnswer : Outcome::kFallBack, {}};

  TmuxReplyReader reader;
  TmuxReplyReader::State state = TmuxReplyReader::State::kReading;
  char buffer[kLargestMessage];
  while (state == TmuxReplyReader::State::kReading) {
    pollfd waiting{connection.fd(), POLLIN, 0};
    const int ready = poll(&waiting, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {Outcome::kNoAnswer, {}};
    const ssize_t got = recv(connection.fd(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      state = reader.End();
      break;
    }
    std::string answer;
    state = reader.Take(std::string_view(buffer, static_cast<std::size_t>(got)), answer);
    // A failed answer shows as the end of the connection.
    if (!answer.empty()) SendAll(connection.fd(), answer);
  }
  // The client would print the same flood.
  if (state == TmuxReplyReader::State::kTooLong) return {Outcome::kNoAnswer, {}};
  if (state != TmuxReplyReader::State::kFinished) return {Outcome::kFallBack, {}};
  return {Outcome::kPrinted, reader.Output()};
}

std::optional<std::string> RunTmuxCommand(std::string_view tmux_variable,
                                          const std::vector<std::string>& words, int timeout_ms) {
  const std::string socket_path(tmux_variable.substr(0, tmux_variable.find(',')));
  TmuxSocketAnswer answer = AskTmuxServer(socket_path, words, timeout_ms);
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
  argv.insert(argv.end(), words.begin(), words.end());
  return RunAndCapture(argv, timeout_ms);
}

}  // namespace platform
