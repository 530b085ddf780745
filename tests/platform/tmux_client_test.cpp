#include "platform/tmux_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Bytes from their hex digits, pairs separated by blanks.
std::string Hex(const std::string& digits) {
  std::istringstream in(digits);
  std::string bytes;
  for (unsigned value; in >> std::hex >> value;) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Frames that tmux 3.3a's own client sent for `tmux display -p -t %0 '#{cursor_x} #{cursor_y}
// #{pane_width} #{pane_height} #{alternate_on}' \; capture-pane -p -N -t %0` with TERM=xterm,
// working directory /tmp/i17t, pid 27989 (recorded with strace).
const std::string kRecordedFlags = Hex("64 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 00 00 01 00");
const std::string kRecordedTerm =
    Hex("65 00 00 00 16 00 00 00 08 00 00 00 ff ff ff ff 78 74 65 72 6d 00");
const std::string kRecordedTtyName =
    Hex("66 00 00 00 11 00 00 00 08 00 00 00 ff ff ff ff 00");
const std::string kRecordedWorkingDirectory = Hex(
    "6c 00 00 00 1a 00 00 00 08 00 00 00 ff ff ff ff 2f 74 6d 70 2f 69 31 37 74 00");
const std::string kRecordedClientPid =
    Hex("6b 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 55 6d 00 00");
const std::string kRecordedDone = Hex("6a 00 00 00 10 00 00 00 08 00 00 00 ff ff ff ff");
const std::string kRecordedCommand = Hex(
    "c8 00 00 00 85 00 00 00 08 00 00 00 ff ff ff ff 0b 00 00 00 64 69 73 70 6c 61 79 00 2d 70 "
    "00 2d 74 00 25 30 00 23 7b 63 75 72 73 6f 72 5f 78 7d 20 23 7b 63 75 72 73 6f 72 5f 79 7d "
    "20 23 7b 70 61 6e 65 5f 77 69 64 74 68 7d 20 23 7b 70 61 6e 65 5f 68 65 69 67 68 74 7d 20 "
    "23 7b 61 6c 74 65 72 6e 61 74 65 5f 6f 6e 7d 00 3b 00 63 61 70 74 75 72 65 2d 70 61 6e 65 "
    "00 2d 70 00 2d 4e 00 2d 74 00 25 30 00");
const std::string kRecordedWriteReady =
    Hex("31 01 00 00 18 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 00 00 00 00");

const std::vector<std::string> kCaptureWords = {
    "display",      "-p", "-t", "%0",
    "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{alternate_on}",
    ";",            "capture-pane", "-p", "-N", "-t", "%0"};

// The server's reply to those frames, as one read received it: the opening
// of standard output, two writes and the exit status 0.
const std::string kRecordedReply =
    Hex("2f 01 00 00 1c 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 01 00 00 00 00 00 00 00 "
        "30 01 00 00 42 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 30 20 31 20 38 30 20 32 35 "
        "20 30 0a 43 3a 5c 3e 20 70 65 6c 6d 6f 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a "
        "0a 0a 0a 0a 0a 0a 0a 0a "
        "30 01 00 00 15 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00 0a "
        "cb 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 00 00 00 00");
const std::string kRecordedOutput = "0 1 80 25 0\nC:\\> pelmo\n" + std::string(24, '\n');

// The reply to `capture-pane -p -t %7` when there is no such pane: the
// message on standard error and the exit status 1.
const std::string kRecordedErrorReply =
    Hex("2f 01 00 00 1c 00 00 00 08 00 00 00 ff ff ff ff 02 00 00 00 02 00 00 00 00 00 00 00 "
        "30 01 00 00 28 00 00 00 08 00 00 00 ff ff ff ff 02 00 00 00 63 61 6e 27 74 20 66 69 6e "
        "64 20 70 61 6e 65 3a 20 25 37 0a "
        "cb 00 00 00 14 00 00 00 08 00 00 00 ff ff ff ff 01 00 00 00");

const std::string kOpenOutput = kRecordedReply.substr(0, 28);
const std::string kExitZero = kRecordedReply.substr(kRecordedReply.size() - 20);

class TmuxClientTest : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (std::endian::native != std::endian::little)
      GTEST_SKIP() << "the recorded frames are little-endian";
  }
};

TEST_F(TmuxClientTest, RequestIsByteForByteWhatTmuxSends) {
  const std::optional<std::string> request =
      BuildTmuxRequest({"xterm", "/tmp/i17t", 27989}, kCaptureWords);
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, kRecordedFlags + kRecordedTerm + kRecordedTtyName +
                          kRecordedWorkingDirectory + kRecordedClientPid + kRecordedDone +
                          kRecordedCommand);
  EXPECT_EQ(BuildTmuxWriteReady(1), kRecordedWriteReady);
}

TEST_F(TmuxClientTest, RequestThatTmuxWouldRefuseIsNotBuilt) {
  EXPECT_FALSE(BuildTmuxRequest({std::string("xt\0erm", 6), "/", 1}, kCaptureWords));
  EXPECT_FALSE(BuildTmuxRequest({"xterm", "/", 1}, {"display", std::string("a\0b", 3)}));
  // Header and text with its NUL at exactly tmux's largest message, and one more.
  EXPECT_TRUE(BuildTmuxRequest({std::string(16384 - 17, 't'), "/", 1}, kCaptureWords));
  EXPECT_FALSE(BuildTmuxRequest({std::string(16384 - 16, 't'), "/", 1}, kCaptureWords));
  EXPECT_FALSE(BuildTmuxRequest({"xterm", "/", 1}, {"display", std::string(16384, 'w')}));
}

TEST_F(TmuxClientTest, RecordedReplyGivesTheOutputWholeOrByteByByte) {
  TmuxReplyReader whole;
  std::string answer;
  EXPECT_EQ(whole.Take(kRecordedReply, answer), TmuxReplyReader::State::kFinished);
  EXPECT_EQ(whole.Output(), kRecordedOutput);
  EXPECT_EQ(answer, kRecordedWriteReady);

  TmuxReplyReader piecewise;
  std::string piecewise_answer;
  TmuxReplyReader::State state = TmuxReplyReader::State::kReading;
  for (std::size_t i = 0; i < kRecordedReply.size(); ++i) {
    ASSERT_EQ(state, TmuxReplyReader::State::kReading) << "finished early, at byte " << i;
    state = piecewise.Take(kRecordedReply.substr(i, 1), piecewise_answer);
  }
  EXPECT_EQ(state, TmuxReplyReader::State::kFinished);
  EXPECT_EQ(piecewise.Output(), kRecordedOutput);
  EXPECT_EQ(piecewise_answer, kRecordedWriteReady);
}

// A message as a server sends it; the length in the header's second word.
std::string Message(std::uint32_t type, const std::string& payload, std::uint32_t peer = 8,
                    std::uint32_t length_word = 0) {
  std::string bytes(16, '\0');
  if (length_word == 0) length_word = static_cast<std::uint32_t>(16 + payload.size());
  const std::uint32_t words[4] = {type, length_word, peer, 0xffffffff};
  std::memcpy(bytes.data(), words, sizeof words);
  return bytes + payload;
}

std::string Int(std::uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

TEST_F(TmuxClientTest, NewerServersCloseTheStreamAndSendFlagsAndAnExitMessage) {
  TmuxReplyReader reader;
  std::string answer;
  const std::string reply = kOpenOutput + Message(304, Int(1) + "text\n") +
                            Message(306, Int(1)) + Message(218, std::string(8, '\0')) +
                            Message(203, Int(0) + std::string("\0", 1));
  EXPECT_EQ(reader.Take(reply, answer), TmuxReplyReader::State::kFinished);
  EXPECT_EQ(reader.Output(), "text\n");
}

TEST_F(TmuxClientTest, AnythingButThePlainReplyIsUnexpected) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"a version reply", Message(12, "")},
      {"a version reply from protocol 9", Message(12, "", 9)},
      {"another peer version", kOpenOutput.substr(0, 8) + Int(7) + kOpenOutput.substr(12)},
      {"an unknown message", kOpenOutput + Message(210, "")},
      {"a header shorter than itself", Message(304, Int(1), 8, 15)},
      {"a message past the largest", Message(304, Int(1), 8, 16385)},
      {"a descriptor, up to 3.5", Message(304, Int(1) + "x", 8, 0x10000 | 21)},
      {"a descriptor, from 3.6", Message(304, Int(1) + "x", 8, 0x80000000 | 21)},
      {"standard error", kRecordedErrorReply},
      {"a write before the opening", Message(304, Int(1) + "x") + kExitZero},
      {"a write after the closing", kOpenOutput + Message(306, Int(1)) +
                                        Message(304, Int(1) + "x") + kExitZero},
      {"an opening too short", Message(303, Int(1) + Int(1)) + kExitZero},
      {"a write without its stream", kOpenOutput + Message(304, "") + kExitZero},
      {"a non-zero exit status", kOpenOutput + Message(203, Int(1))},
      {"an exit without its status", kOpenOutput + Message(203, "")},
  };
  for (const Case& c : cases) {
    TmuxReplyReader reader;
    std::string answer;
    EXPECT_EQ(reader.Take(c.reply, answer), TmuxReplyReader::State::kUnexpected) << c.name;
    // Nothing more is taken once the reply has gone wrong.
    EXPECT_EQ(reader.Take(kExitZero, answer), TmuxReplyReader::State::kUnexpected) << c.name;
  }
}

TEST_F(TmuxClientTest, EndBeforeTheExitIsUnexpected) {
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, kRecordedReply.size() - 1}) {
    TmuxReplyReader reader;
    std::string answer;
    EXPECT_EQ(reader.Take(kRecordedReply.substr(0, cut), answer),
              TmuxReplyReader::State::kReading);
    EXPECT_EQ(reader.End(), TmuxReplyReader::State::kUnexpected) << "cut at " << cut;
  }
  TmuxReplyReader finished;
  std::string answer;
  finished.Take(kRecordedReply, answer);
  EXPECT_EQ(finished.End(), TmuxReplyReader::State::kFinished);
}

// A server of one connection on a socket in a temporary directory: it reads
// the request up to the end of its command, sends reply, and then, unless it
// hangs up, reads on until the client closes the connection.
class FakeServer {
 public:
  FakeServer(std::string reply, bool hang_up) : reply_(std::move(reply)), hang_up_(hang_up) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0)
      throw std::runtime_error("cannot listen on " + path());
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::string path() const { return directory_.File("socket"); }
  // What the client sent; complete once the server is gone.
  std::string Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void Serve() {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    ssize_t got = 1;
    while (!received_.ends_with(kRecordedCommand) &&
           (got = read(connection, buffer, sizeof buffer)) > 0)
      received_.append(buffer, static_cast<std::size_t>(got));
    if (got > 0 && !reply_.empty()) got = write(connection, reply_.data(), reply_.size());
    while (!hang_up_ && got > 0 && (got = read(connection, buffer, sizeof buffer)) > 0)
      received_.append(buffer, static_cast<std::size_t>(got));
    close(connection);
  }

  testing_support::TempDir directory_;
  std::string reply_;
  bool hang_up_;
  std::string received_;
  int listener_ = -1;
  std::thread thread_;
};

TEST_F(TmuxClientTest, RecordedReplyOverTheSocketIsPrintedAndAnswered) {
  FakeServer server(kRecordedReply, false);
  const TmuxSocketAnswer answer = AskTmuxServer(server.path(), kCaptureWords, 5000);
  EXPECT_EQ(answer.outcome, TmuxSocketAnswer::Outcome::kPrinted);
  EXPECT_EQ(answer.output, kRecordedOutput);
  const std::string received = server.Received();
  EXPECT_TRUE(received.starts_with(kRecordedFlags));
  EXPECT_TRUE(received.ends_with(kRecordedCommand + kRecordedWriteReady));
}

TEST_F(TmuxClientTest, ServerThatFailsLeavesItToTheClientOneThatHangsDoesNot) {
  using Outcome = TmuxSocketAnswer::Outcome;
  struct Case {
    const char* name;
    std::string reply;
    bool hang_up;
    int timeout_ms;
    Outcome outcome;
  };
  const Case cases[] = {
      {"a version reply", Message(12, "", 9), false, 5000, Outcome::kFallBack},
      {"an error", kRecordedErrorReply, false, 5000, Outcome::kFallBack},
      {"hanging up before the exit", kOpenOutput, true, 5000, Outcome::kFallBack},
      {"no answer", "", false, 100, Outcome::kNoAnswer},
  };
  for (const Case& c : cases) {
    FakeServer server(c.reply, c.hang_up);
    EXPECT_EQ(AskTmuxServer(server.path(), kCaptureWords, c.timeout_ms).outcome, c.outcome)
        << c.name;
  }
  testing_support::TempDir empty;
  EXPECT_EQ(AskTmuxServer(empty.File("socket"), kCaptureWords, 5000).outcome,
            Outcome::kFallBack)
      << "no server";
  EXPECT_EQ(AskTmuxServer("/" + std::string(200, 's'), kCaptureWords, 5000).outcome,
            Outcome::kFallBack)
      << "a path too long for a socket";
}

}  // namespace
}  // namespace platform
