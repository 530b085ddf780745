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
#include "platform/waiting.h"

namespace platform {

namespace {

// Protocol 8 has not changed since tmux 1.9. A message is a 16-byte header in
// host byte order (type, length of header and payload, flags, peer id = the
// protocol version, pid) and its payload.
constexpr std::uint32_t kProtocolVersion = 8;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kLargestMessage = 16384;
constexpr std::uint32_t kNoPid = 0xffffffff;

enum MessageType : std::uint32_t {
  kIdentifyFlags = 100,
  kIdentifyTerm = 101,
  kIdentifyTtyName = 102,
  kIdentifyDone = 106,
  kIdentifyClientPid = 107,
  kIdentifyWorkingDirectory = 108,
  kCommand = 200,
  kExit = 203,
  kFlags = 218,
  kWriteOpen = 303,
  kWrite = 304,
  kWriteReady = 305,
  kWriteClose = 306,
};

constexpr std::uint32_t kClientUtf8 = 0x10000;
constexpr int kStandardOutput = 1;

using Clock = std::chrono::steady_clock;

void AppendUint32(std::string& bytes, std::uint32_t value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.append(raw, sizeof raw);
}

void AppendUint16(std::string& bytes, std::uint16_t value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.append(raw, sizeof raw);
}

std::uint32_t Uint32At(std::string_view bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::string Uint32Payload(std::uint32_t value) {
  std::string payload;
  AppendUint32(payload, value);
  return payload;
}

// The length as tmux up to 3.5 lays it out, 16 bits and 16 bits of flags;
// from 3.6 on the two are one 32-bit length, the same bytes on a
// little-endian machine when no descriptor is passed.
bool AppendMessage(std::string& bytes, MessageType type, std::string_view payload) {
  const std::size_t length = kHeaderSize + payload.size();
  if (length > kLargestMessage) return false;
  AppendUint32(bytes, type);
  AppendUint16(bytes, static_cast<std::uint16_t>(length));
  AppendUint16(bytes, 0);
  AppendUint32(bytes, kProtocolVersion);
  AppendUint32(bytes, kNoPid);
  bytes.append(payload);
  return true;
}

bool AppendString(std::string& payload, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  payload.append(text);
  payload.push_back('\0');
  return true;
}

bool AppendStringMessage(std::string& bytes, MessageType type, std::string_view text) {
  std::string payload;
  return AppendString(payload, text) && AppendMessage(bytes, type, payload);
}

std::string WorkingDirectory() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) == nullptr) return "/";
  return path;
}

class Socket {
 public:
  Socket() : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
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
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool TimedOut() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT; }

}  // namespace

std::optional<std::string> BuildTmuxRequest(const TmuxClientIdentity& identity,
                                            const std::vector<std::string>& words) {
  std::string command = Uint32Payload(static_cast<std::uint32_t>(words.size()));
  for (const std::string& word : words) {
    if (!AppendString(command, word)) return std::nullopt;
  }
  std::string bytes;
  // No terminal and no descriptors: the server prints through messages.
  const bool built =
      AppendMessage(bytes, kIdentifyFlags, Uint32Payload(kClientUtf8)) &&
      AppendStringMessage(bytes, kIdentifyTerm, identity.term) &&
      AppendStringMessage(bytes, kIdentifyTtyName, "") &&
      AppendStringMessage(bytes, kIdentifyWorkingDirectory, identity.working_directory) &&
      AppendMessage(bytes, kIdentifyClientPid,
                    Uint32Payload(static_cast<std::uint32_t>(identity.pid))) &&
      AppendMessage(bytes, kIdentifyDone, "") && AppendMessage(bytes, kCommand, command);
  if (!built) return std::nullopt;
  return bytes;
}

std::string BuildTmuxWriteReady(int stream) {
  std::string bytes;
  AppendMessage(bytes, kWriteReady, Uint32Payload(static_cast<std::uint32_t>(stream)) +
                                        Uint32Payload(0));  // no error
  return bytes;
}

TmuxReplyReader::State TmuxReplyReader::Take(std::string_view bytes, std::string& answer) {
  if (state_ != State::kReading) return state_;
  pending_.append(bytes);
  std::string_view rest = pending_;
  while (state_ == State::kReading && rest.size() >= kHeaderSize) {
    // A passed descriptor shows in the length's upper bits, whatever the
    // version: none is expected.
    const std::uint32_t length = Uint32At(rest, 4);
    if (length < kHeaderSize || length > kLargestMessage ||
        (Uint32At(rest, 8) & 0xff) != kProtocolVersion) {
      state_ = State::kUnexpected;
      break;
    }
    if (rest.size() < length) break;
    state_ = Dispatch(Uint32At(rest, 0), rest.substr(kHeaderSize, length - kHeaderSize), answer);
    rest.remove_prefix(length);
  }
  pending_.erase(0, pending_.size() - rest.size());
  return state_;
}

TmuxReplyReader::State TmuxReplyReader::End() {
  if (state_ == State::kReading) state_ = State::kUnexpected;
  return state_;
}

// Only standard output is expected: the server opens it, writes to it,
// perhaps closes it, and ends with the exit status.
TmuxReplyReader::State TmuxReplyReader::Dispatch(unsigned type, std::string_view payload,
                                                 std::string& answer) {
  const auto stream_is_output = [&] {
    return payload.size() >= 4 && Uint32At(payload, 0) == kStandardOutput;
  };
  switch (type) {
    case kWriteOpen:  // stream, descriptor, flags, then a path
      if (payload.size() < 12 || !stream_is_output()) return State::kUnexpected;
      output_open_ = true;
      answer += BuildTmuxWriteReady(kStandardOutput);
      return State::kReading;
    case kWrite:
      if (!stream_is_output() || !output_open_) return State::kUnexpected;
      output_.append(payload.substr(4));
      return State::kReading;
    case kWriteClose:
      if (!stream_is_output() || !output_open_) return State::kUnexpected;
      output_open_ = false;
      return State::kReading;
    case kFlags:
      return State::kReading;
    case kExit:  // the status, from 3.4 on perhaps followed by a message
      if (payload.size() < 4 || Uint32At(payload, 0) != 0) return State::kUnexpected;
      return State::kFinished;
    default:
      return State::kUnexpected;
  }
}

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

  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Socket connection;
  if (connection.fd() < 0) return {Outcome::kFallBack, {}};
  // Connecting and sending wait no longer than the whole request may.
  const timeval send_timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  int connected;
  do {
    connected = connect(connection.fd(), reinterpret_cast<const sockaddr*>(&address),
                        sizeof address);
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
