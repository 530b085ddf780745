// How the program reaches the pane: over the tmux server's socket, and
// through the tmux client only when the server answers unexpectedly. A `tmux`
// of the test's own, first on the PATH, notes every start of the client.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kNothingDue = Bytes({12, 31, 199, 12, 31, 199});

// A tmux client that leaves a mark and then runs the real one, on the server
// named by $REAL_TMUX_SOCKET when that is set.
class ClientShim {
 public:
  explicit ClientShim(const std::filesystem::path& directory)
      : directory_(directory), mark_(directory / "client-started") {
    std::filesystem::create_directories(directory_);
    const std::filesystem::path script = directory_ / "tmux";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "touch '" << mark_.string() << "'\n"
                          << "PATH=${PATH#'" << directory_.string() << "':}\n"
                          << "exec tmux ${REAL_TMUX_SOCKET:+-S \"$REAL_TMUX_SOCKET\"} \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  const std::filesystem::path& directory() const { return directory_; }
  bool Started() const { return std::filesystem::exists(mark_); }

 private:
  std::filesystem::path directory_;
  std::filesystem::path mark_;
};

// A server of another protocol version: to each client it answers the
// request with a version message and nothing else.
class OtherVersionServer {
 public:
  explicit OtherVersionServer(std::filesystem::path path) : path_(std::move(path)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0)
      throw std::runtime_error("cannot listen on " + path_.string());
    thread_ = std::thread([this] { Serve(); });
  }
  ~OtherVersionServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  OtherVersionServer(const OtherVersionServer&) = delete;
  OtherVersionServer& operator=(const OtherVersionServer&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int Answered() const { return answered_; }

 private:
  void Serve() {
    for (int connection; (connection = accept(listener_, nullptr, nullptr)) >= 0;) {
      if (ReadUntilCommand(connection)) {
        // Type 12, the header's length, protocol 9, no pid.
        const std::uint32_t version[4] = {12, 16, 9, 0xffffffff};
        if (write(connection, version, sizeof version) == sizeof version) ++answered_;
        char buffer[256];
        while (read(connection, buffer, sizeof buffer) > 0) {
        }
      }
      close(connection);
    }
  }

  // The request's messages, up to and with the command (type 200).
  static bool ReadUntilCommand(int connection) {
    std::string bytes;
    std::size_t at = 0;
    char buffer[4096];
    for (;;) {
      while (bytes.size() - at >= 16) {
        std::uint32_t type, length;
        std::memcpy(&type, bytes.data() + at, 4);
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (length < 16 || bytes.size() - at < length) break;
        if (type == 200) return true;
        at += length;
      }
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) return false;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }

  std::filesystem::path path_;
  int listener_ = -1;
  std::atomic<int> answered_ = 0;
  std::thread thread_;
};

void ExpectHelpShown(TmuxSession& session) {
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Row(1), PaddedRow("Valid Combo Command Tails")) << session.Dump();
  EXPECT_EQ(session.Row(8), PaddedRow("2 = Modify Both Defrag and Backup Date"));
}

TEST(TmuxSocketTest, PaneIsReadWithoutStartingTheClient) {
  TmuxSession session;
  session.WriteDataFile(kNothingDue);
  const ClientShim client(session.Home() / "shim");
  ASSERT_TRUE(session.RunShell("export PATH=" + client.directory().string() + ":$PATH"));
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo H");
  ExpectHelpShown(session);
  EXPECT_FALSE(client.Started());
}

TEST(TmuxSocketTest, ServerOfAnotherVersionLeavesItToTheClient) {
  TmuxSession session;
  session.WriteDataFile(kNothingDue);
  const ClientShim client(session.Home() / "shim");
  const OtherVersionServer other(session.Home() / "other.socket");
  // The program asks the other server; the client it falls back on, the real one.
  ASSERT_TRUE(session.RunShell("export REAL_TMUX_SOCKET=\"${TMUX%%,*}\" TMUX=" +
                               other.path().string() + ",1,0 PATH=" +
                               client.directory().string() + ":$PATH"));
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo H");
  ExpectHelpShown(session);
  EXPECT_EQ(other.Answered(), 1);
  EXPECT_TRUE(client.Started());
}

}  // namespace
}  // namespace e2e
