#include "platform/tmux_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <sstream>
#include <thread>

#include "terminal/tmux_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_recorded_frames.h"

namespace platform {
namespace {

using namespace tmux_recorded;
using terminal::TmuxReplyReader;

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
  // Whether the whole command has come, waiting up to timeout_ms for it.
  bool CommandCameWithin(int timeout_ms) {
    return command_came_.wait_for(std::chrono::milliseconds(timeout_ms)) ==
           std::future_status::ready;
  }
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
    if (received_.ends_with(kRecordedCommand)) command_read_.set_value();
    if (got > 0 && !reply_.empty()) got = write(connection, reply_.data(), reply_.size());
    while (!hang_up_ && got > 0 && (got = read(connection, buffer, sizeof buffer)) > 0)
      received_.append(buffer, static_cast<std::size_t>(got));
    close(connection);
  }

  testing_support::TempDir directory_;
  std::string reply_;
  bool hang_up_;
  std::string received_;
  std::promise<void> command_read_;
  std::future<void> command_came_ = command_read_.get_future();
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

// The request goes out as it is made, so that the server works on it while
// the program does something else; the answer is read when asked for.
TEST_F(TmuxClientTest, ARequestIsSentBeforeItsAnswerIsAskedFor) {
  FakeServer server(kRecordedReply, false);
  TmuxServerRequest request(server.path(), kCaptureWords, 5000);
  EXPECT_TRUE(server.CommandCameWithin(5000));
  const TmuxSocketAnswer answer = request.Answer();
  EXPECT_EQ(answer.outcome, TmuxSocketAnswer::Outcome::kPrinted);
  EXPECT_EQ(answer.output, kRecordedOutput);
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
  EXPECT_EQ(AskTmuxServer(empty.File("socket"), kCaptureWords, 5000).outcome, Outcome::kFallBack)
      << "no server";
  EXPECT_EQ(AskTmuxServer("/" + std::string(200, 's'), kCaptureWords, 5000).outcome,
            Outcome::kFallBack)
      << "a path too long for a socket";
}

}  // namespace
}  // namespace platform
