#include "terminal/tmux_messages.h"

#include <cstdint>
#include <cstring>

namespace terminal {

namespace {

// Protocol 8 has not changed since tmux 1.9. A message is a 16-byte header in
// host byte order (type, length of header and payload, flags, peer id = the
// protocol version, pid) and its payload.
constexpr std::uint32_t kProtocolVersion = 8;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kLargestMessage = kLargestTmuxMessage;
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
  AppendMessage(bytes, kWriteReady,
                Uint32Payload(static_cast<std::uint32_t>(stream)) + Uint32Payload(0));  // no error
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
      if (payload.size() - 4 > kLargestTmuxOutput - output_.size()) return State::kTooLong;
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

}  // namespace terminal
