// Frames recorded from tmux 3.3a's own client and server, shared by the
// tests of the messages and of the socket.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tmux_recorded {

// Bytes from their hex digits, pairs separated by blanks.
inline std::string Hex(const std::string& digits) {
  std::istringstream in(digits);
  std::string bytes;
  for (unsigned value; in >> std::hex >> value;) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Frames that tmux 3.3a's own client sent for `tmux display -p -t %0 '#{cursor_x} #{cursor_y}
// #{pane_width} #{pane_height} #{alternate_on}' \; capture-pane -p -N -t %0` with TERM=xterm,
// working directory /tmp/i17t, pid 27989 (recorded with strace).
inline const std::string kRecordedFlags = Hex("64 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 00 00 01 00");
inline const std::string kRecordedTerm =
    Hex("65 00 00 00 16 00 00 00 08 00 00 00 ff ff ff ff 78 74 65 72 6d 00");
inline const std::string kRecordedTtyName =
    Hex("66 00 00 00 11 00 00 00 08 00 00 00 ff ff ff ff 00");
inline const std::string kRecordedWorkingDirectory = Hex(
    "6c 00 00 00 1a 00 00 00 08 00 00 00 ff ff ff ff 2f 74 6d 70 2f 69 31 37 74 00");
inline const std::string kRecordedClientPid =
    Hex("6b 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 55 6d 00 00");
inline const std::string kRecordedDone = Hex("6a 00 00 00 10 00 00 00 08 00 00 00 ff ff ff ff");
inline const std::string kRecordedCommand = Hex(
    "c8 00 00 00 85 00 00 00 08 00 00 00 ff ff ff ff 0b 00 00 00 64 69 73 70 6c 61 79 00 2d 70 "
    "00 2d 74 00 25 30 00 23 7b 63 75 72 73 6f 72 5f 78 7d 20 23 7b 63 75 72 73 6f 72 5f 79 7d "
    "20 23 7b 70 61 6e 65 5f 77 69 64 74 68 7d 20 23 7b 70 61 6e 65 5f 68 65 69 67 68 74 7d 20 "
    "23 7b 61 6c 74 65 72 6e 61 74 65 5f 6f 6e 7d 00 3b 00 63 61 70 74 75 72 65 2d 70 61 6e 65 "
    "00 2d 70 00 2d 4e 00 2d 74 00 25 30 00");
inline const std::string kRecordedWriteReady =
    Hex("31 01 00 00 18 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 00 00 00 00");

inline const std::vector<std::string> kCaptureWords = {
    "display",      "-p", "-t", "%0",
    "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{alternate_on}",
    ";",            "capture-pane", "-p", "-N", "-t", "%0"};

// The server's reply to those frames, as one read received it: the opening
// of standard output, two writes and the exit status 0.
inline const std::string kRecordedReply =
    Hex("2f 01 00 00 1c 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 01 00 00 00 00 00 00 00 "
        "30 01 00 00 42 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 30 20 31 20 38 30 20 32 35 "
        "20 30 0a 43 3a 5c 3e 20 70 65 6c 6d 6f 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a "
        "0a 0a 0a 0a 0a 0a 0a 0a "
        "30 01 00 00 15 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 0a "
        "cb 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 00 00 00 00");
inline const std::string kRecordedOutput = "0 1 80 25 0\nC:\\> pelmo\n" + std::string(24, '\n');

// The reply to `capture-pane -p -t %7` when there is no such pane: the
// message on standard error and the exit status 1.
inline const std::string kRecordedErrorReply =
    Hex("2f 01 00 00 1c 00 00 00 08 00 00 00 ff ff ff ff 02 00 00 00 02 00 00 00 00 00 00 00 "
        "30 01 00 00 28 00 00 00 08 00 00 00 ff ff ff ff 02 00 00 00 63 61 6e 27 74 20 66 69 6e "
        "64 20 70 61 6e 65 3a 20 25 37 0a "
        "cb 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00");

inline const std::string kOpenOutput = kRecordedReply.substr(0, 28);
inline const std::string kExitZero = kRecordedReply.substr(kRecordedReply.size() - 20);

// A message as a server sends it; the length in the header's second word.
inline std::string Message(std::uint32_t type, const std::string& payload, std::uint32_t peer = 8,
                    std::uint32_t length_word = 0) {
  std::string bytes(16, '\0');
  if (length_word == 0) length_word = static_cast<std::uint32_t>(16 + payload.size());
  const std::uint32_t words[4] = {type, length_word, peer, 0xffffffff};
  std::memcpy(bytes.data(), words, sizeof words);
  return bytes + payload;
}

inline std::string Int(std::uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

class TmuxClientTest : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (std::endian::native != std::endian::little)
      GTEST_SKIP() << "the recorded frames are little-endian";
  }
};

}  // namespace tmux_recorded
