// The hardcopy asked of a `screen` of the test's own, first on the PATH. Like
// screen's server, it writes the file a little after its client has returned.
#include "platform/screen_hardcopy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

constexpr const char* kHardcopy = "row 1\n\nrow 3\n";
// What a server does that writes kHardcopy to the file it was given.
const std::string kWritesTheHardcopy = std::string("printf '%s' '") + kHardcopy + "' > \"$file\"";
// Ample for the fake server below, which writes 20 ms after its client ends.
constexpr int kWriteWaitMs = 150;

class HardcopyFromScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = getenv("PATH");
    const char* tmpdir = getenv("TMPDIR");
    if (tmpdir != nullptr) saved_tmpdir_ = tmpdir;
    setenv("PATH", (bin_.path() + ":" + saved_path_).c_str(), 1);
    setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    if (saved_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // A screen whose server does `behaviour` (shell) with the file in $file.
  void FakeScreen(const std::string& behaviour) {
    const std::string script = bin_.File("screen");
    std::ofstream(script) << "#!/bin/sh\n"
                          << "file=$7\n"
                          << "echo \"$@\" >> '" << bin_.File("calls") << "'\n"
                          << "( sleep 0.02; " << behaviour << " ) >/dev/null 2>&1 &\n";
    chmod(script.c_str(), 0700);
  }

  // The same, where the client then says its pid in the file "client" and
  // stays on for `linger` (an argument of sleep).
  void FakeLingeringScreen(const std::string& behaviour, const std::string& linger) {
    FakeScreen(behaviour);
    std::ofstream(bin_.File("screen"), std::ios::app)
        << "echo $$ > '" << bin_.File("client") << "'; exec sleep " << linger << "\n";
  }

  // The hardcopy file of each call, in turn.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    std::istringstream calls(bin_.Read("calls"));
    for (std::string line; std::getline(calls, line);) {
      EXPECT_TRUE(line.starts_with("-S session -p 3 -X hardcopy ")) << line;
      files.push_back(line.substr(line.rfind(' ') + 1));
    }
    return files;
  }

  bool TemporaryDirectoryLeft() const { return !std::filesystem::is_empty(tmp_.path()); }

  testing_support::TempDir bin_;
  testing_support::TempDir tmp_;

 private:
  std::string saved_path_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(HardcopyFromScreenTest, ComesThroughAPipeOfThisProcess) {
  FakeScreen(kWritesTheHardcopy);
  EXPECT_EQ(ScreenHardcopyRequest("session", "3", 5000, kWriteWaitMs).Take(), kHardcopy);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].starts_with("/proc/" + std::to_string(getpid()) + "/fd/")) << files[0];
  EXPECT_FALSE(TemporaryDirectoryLeft());
}

// The server has written the cells while its client is still on its way out:
// they are taken then, and the client, were it to linger, is killed at its
// deadline by the request's end.
TEST_F(HardcopyFromScreenTest, TheCellsAreTakenBeforeTheClientHasEnded) {
  FakeLingeringScreen(kWritesTheHardcopy, "30");
  {
    ScreenHardcopyRequest request("session", "3", 500, kWriteWaitMs);
    EXPECT_EQ(request.Take(), kHardcopy);
  }
  const pid_t client = std::stoi(bin_.Read("client"));
  EXPECT_EQ(kill(client, 0), -1) << "the client is still there";
  EXPECT_EQ(errno, ESRCH);
}

// At the run's end a client that gave the cells is killed and left for the
// system to reap: it is still this process's child to wait for here.
TEST_F(HardcopyFromScreenTest, ReleasedAfterTheCellsTheClientIsKilledNotWaitedFor) {
  FakeLingeringScreen(kWritesTheHardcopy, "30");
  {
    ScreenHardcopyRequest request("session", "3", 5000, kWriteWaitMs);
    EXPECT_EQ(request.Take(), kHardcopy);
    request.Release();
  }
  const pid_t client = std::stoi(bin_.Read("client"));
  int status = 0;
  ASSERT_EQ(waitpid(client, &status, 0), client) << "the client was waited for";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A client that gave nothing is finished as before: waited for and reaped.
TEST_F(HardcopyFromScreenTest, ReleasedBeforeTheCellsTheClientIsStillWaitedFor) {
  FakeLingeringScreen("true", "0.1");
  {
    ScreenHardcopyRequest request("session", "3", 5000, kWriteWaitMs);
    request.Release();
  }
  const pid_t client = std::stoi(bin_.Read("client"));
  EXPECT_EQ(waitpid(client, nullptr, WNOHANG), -1) << "the client was left unreaped";
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(HardcopyFromScreenTest, ScreenThatWritesNothingIntoThePipeGetsAFile) {
  FakeScreen(std::string("case $file in /proc/*) ;; *) printf '%s' '") + kHardcopy +
             "' > \"$file\";; esac");
  EXPECT_EQ(ScreenHardcopyRequest("session", "3", 5000, kWriteWaitMs).Take(), kHardcopy);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[1].starts_with(tmp_.path() + "/")) << files[1];
  EXPECT_FALSE(TemporaryDirectoryLeft());
}

TEST_F(HardcopyFromScreenTest, NothingWhenScreenCannotBeAsked) {
  FakeScreen("true");
  std::ofstream(bin_.File("screen"), std::ios::app) << "exit 1\n";
  EXPECT_EQ(ScreenHardcopyRequest("session", "3", 5000, kWriteWaitMs).Take(), std::nullopt);
  EXPECT_EQ(Files().size(), 1u) << "a file would have been asked for in vain";
  EXPECT_FALSE(TemporaryDirectoryLeft());
}

}  // namespace
}  // namespace platform
