// The real program in a pseudo-terminal of the test's own, outside tmux and
// GNU screen, where the screen cannot be read back: a cursor report that is
// answered late, dumb terminals, and --help and --version, checked in every
// byte the program sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/build_paths.h"
#include "tests/e2e/tmux_session.h"

#ifndef PELMO_VERSION
#error "PELMO_VERSION must give the program's version"
#endif

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct RunOptions {
  std::vector<std::string> arguments{};
  std::optional<std::string> term = "xterm";  // nullopt: no TERM at all
  int rows = kPaneRows;
  int answer_row = 1;                        // of the cursor report
  std::chrono::milliseconds answer_delay{};  // before each answer goes back
  bool answer = true;                        // false: the cursor report is never answered
  bool stream_input = false;                 // keys keep coming all the time
  std::vector<std::string> environment{};    // more variables; PATH=... goes before the usual
};

// A directory of the test's own: HOME, with the working directory "sub" in it.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmo-pty-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    std::filesystem::create_directory(WorkingDirectory());
  }
  ~TempHome() { std::filesystem::remove_all(home_); }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Home() const { return home_; }
  std::filesystem::path WorkingDirectory() const { return home_ / "sub"; }
  void WriteDataFile(const std::string& bytes) const {
    std::ofstream(WorkingDirectory() / "nextdate.dat", std::ios::binary) << bytes;
  }
  std::optional<std::string> DataFile() const {
    return ReadWholeFile(WorkingDirectory() / "nextdate.dat");
  }
  bool AnyDataFile() const {
    return std::filesystem::exists(home_ / "nextdate.dat") ||
           std::filesystem::exists(WorkingDirectory() / "nextdate.dat");
  }

 private:
  std::filesystem::path home_;
};

// pelmo on the slave side of a pseudo-terminal of rows x 80, with no terminal
// host in its environment. The test plays the terminal: it reads everything
// the program sends and answers each cursor report request.
class PseudoTerminalRun {
 public:
  PseudoTerminalRun(const TempHome& home, RunOptions options) : options_(std::move(options)) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options_.rows);
    size.ws_col = kPaneColumns;
    std::vector<std::string> argv = {std::string(PELMO_BINARY_DIR) + "/pelmo"};
    argv.insert(argv.end(), options_.arguments.begin(), options_.arguments.end());
    std::string path = "PATH=/usr/bin:/bin";
    std::vector<std::string> environment = {"HOME=" + home.Home().string(), "LANG=C.UTF-8"};
    for (const std::string& variable : options_.environment) {
      if (variable.starts_with("PATH="))
        path = variable + ":/usr/bin:/bin";
      else
        environment.push_back(variable);
    }
    environment.push_back(path);
    if (options_.term) environment.push_back("TERM=" + *options_.term);
    std::vector<char*> c_argv, c_environment;
    for (std::string& word : argv) c_argv.push_back(word.data());
    c_argv.push_back(nullptr);
    for (std::string& word : environment) c_environment.push_back(word.data());
    c_environment.push_back(nullptr);
    const std::string directory = home.WorkingDirectory().string();

    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(directory.c_str()) == 0) execve(c_argv[0], c_argv.data(), c_environment.data());
      _exit(127);
    }
    if (options_.stream_input) {
      // As fast as the terminal takes them, from a thread of its own, so
      // that input is waiting whenever the program looks.
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
      streamer_ = std::thread([this] {
        const std::string keys(4096, 'a');
        while (!stop_streaming_) {
          pollfd room{master_, POLLOUT, 0};
          if (poll(&room, 1, 1) == 1 && write(master_, keys.data(), keys.size()) < 0 &&
              errno != EAGAIN)
            return;
        }
      });
    }
  }
  ~PseudoTerminalRun() {
    StopStreaming();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PseudoTerminalRun(const PseudoTerminalRun&) = delete;
  PseudoTerminalRun& operator=(const PseudoTerminalRun&) = delete;

  testing::AssertionResult WaitFor(std::string_view text) {
    const auto deadline = Clock::now() + kWaitTimeout;
    while (output_.find(text) == std::string::npos) {
      if (!ReadMore(deadline))
        return testing::AssertionFailure() << "no \"" << text << "\" in:\n" << output_;
    }
    return testing::AssertionSuccess();
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads to the end of the output; the program has then ended with the status.
  testing::AssertionResult Ends(int expected_status = 0) {
    const std::optional<int> status = WaitStatus();
    if (!status) return testing::AssertionFailure() << "still running";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != expected_status)
      return testing::AssertionFailure() << "ended with wait status " << *status;
    return testing::AssertionSuccess();
  }

  void StopStreaming() {
    stop_streaming_ = true;
    if (streamer_.joinable()) streamer_.join();
  }

  // Reads to the end of the output and gives how the program ended; nullopt
  // when it was still running at the deadline.
  std::optional<int> WaitStatus() {
    const auto deadline = Clock::now() + kWaitTimeout;
    while (ReadMore(deadline)) {
    }
    if (Clock::now() >= deadline) return std::nullopt;
    StopStreaming();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  // The terminal's settings as the program left them.
  termios Settings() const {
    termios settings{};
    tcgetattr(master_, &settings);
    return settings;
  }

  const std::string& Output() const { return output_; }

 private:
  // Adds what the program sent; false at the end of its output or the deadline.
  bool ReadMore(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd waiting{master_, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) return false;  // EIO once the program has closed the terminal
    output_.append(buffer, static_cast<std::size_t>(got));
    AnswerCursorReports();
    return true;
  }

  void AnswerCursorReports() {
    if (!options_.answer) return;
    for (std::size_t at = output_.find("\x1b[6n", asked_up_to_); at != std::string::npos;
         at = output_.find("\x1b[6n", asked_up_to_)) {
      asked_up_to_ = at + 1;
      std::this_thread::sleep_for(options_.answer_delay);
      Type("\x1b[" + std::to_string(options_.answer_row) + ";1R");
    }
  }

  RunOptions options_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t asked_up_to_ = 0;
  std::thread streamer_;
  std::atomic<bool> stop_streaming_{false};
};

// Due in 2099, one alarm of 5 January 1996.
const std::string kNothingDueAndAnAlarm =
    Bytes({12, 31, 199, 12, 31, 199}) + Record(1, 5, 96, "Mom's Birthday");

// Over a slow link the answer comes well after the first 200 ms; it still
// puts the 25 model rows where the cursor is: model row 24 on the cursor's
// row 38 of 40. The due alarm is written there, and its line end scrolls it
// up a row, above the line input.
TEST(PseudoTerminalEndToEnd, SlowCursorReportStillPlacesTheScreen) {
  TempHome home;
  home.WriteDataFile(kNothingDueAndAnAlarm);
  PseudoTerminalRun run(
      home, {.rows = 40, .answer_row = 38, .answer_delay = std::chrono::milliseconds(400)});
  ASSERT_TRUE(run.WaitFor("\x1b[38;1H? "));
  EXPECT_NE(run.Output().find("\x1b[37;1HMom's Birthday"), std::string::npos) << run.Output();
  run.Type("\r");
  ASSERT_TRUE(run.Ends());
}

// Keys that keep coming while the cursor report never does: the wait ends at
// its deadline all the same, and the run goes on without the screen.
TEST(PseudoTerminalEndToEnd, InputThatKeepsComingDoesNotHoldTheCursorWait) {
  TempHome home;
  home.WriteDataFile(kNothingDueAndAnAlarm);
  PseudoTerminalRun run(home, {.arguments = {"V"}, .answer = false, .stream_input = true});
  ASSERT_TRUE(run.Ends());
  EXPECT_NE(run.Output().find("No More Alarms on Record"), std::string::npos) << run.Output();
}

// Ctrl+C while the cursor report is awaited ends the run as it ends any
// program, with the terminal as the shell had it.
TEST(PseudoTerminalEndToEnd, CtrlCDuringTheCursorWaitEndsTheRun) {
  TempHome home;
  home.WriteDataFile(kNothingDueAndAnAlarm);
  PseudoTerminalRun run(home, {.arguments = {"V"}, .answer = false});
  const termios before = run.Settings();
  ASSERT_TRUE(run.WaitFor("\x1b[6n"));
  run.Type("\x03");
  const std::optional<int> status = run.WaitStatus();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
  EXPECT_EQ(run.Output().find("Next Scheduled"), std::string::npos) << run.Output();
  const termios after = run.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// A GNU screen client that closes its output but does not end: it is killed
// at the deadline and the run goes on without the screen's cells.
TEST(PseudoTerminalEndToEnd, AHelperThatLingersIsKilled) {
  TempHome home;
  home.WriteDataFile(kNothingDueAndAnAlarm);
  const std::filesystem::path bin = home.Home() / "bin";
  std::filesystem::create_directory(bin);
  std::ofstream(bin / "screen") << "#!/bin/sh\nexec >&-\nexec sleep 30\n";
  std::filesystem::permissions(bin / "screen", std::filesystem::perms::owner_all);
  PseudoTerminalRun run(home, {.arguments = {"V"},
                               .environment = {"STY=1.fake", "WINDOW=0", "PATH=" + bin.string()}});
  const auto start = Clock::now();
  ASSERT_TRUE(run.Ends());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_NE(run.Output().find("No More Alarms on Record"), std::string::npos) << run.Output();
}

struct DumbCase {
  const char* name;
  std::optional<std::string> term;
};

void PrintTo(const DumbCase& c, std::ostream* out) { *out << c.name; }

class DumbTerminalEndToEnd : public testing::TestWithParam<DumbCase> {};

// Plain lines and nothing else: no cursor report request, no cursor move.
TEST_P(DumbTerminalEndToEnd, ListingIsPlainLines) {
  TempHome home;
  home.WriteDataFile(kNothingDueAndAnAlarm);
  PseudoTerminalRun run(home, {.arguments = {"V"}, .term = GetParam().term});
  ASSERT_TRUE(run.Ends());
  EXPECT_EQ(run.Output(),
            "Next Scheduled Backup Date =  12 / 31 / 199\r\n"
            "Next Scheduled Defrag Date =  12 / 31 / 199\r\n"
            "\r\n"
            "Scheduled Alarms\r\n"
            "\r\n"
            " 1 / 5 / 96  Mom's Birthday\r\n"
            "\r\n"
            "No More Alarms on Record\r\n");
}

TEST_P(DumbTerminalEndToEnd, KeysAreStillRead) {
  TempHome home;
  home.WriteDataFile(Bytes({12, 31, 199, 12, 31, 199}));
  PseudoTerminalRun run(home, {.arguments = {"A"}, .term = GetParam().term});
  ASSERT_TRUE(run.WaitFor("Required Format - xx/xx/xx\r\n"));
  run.Type("01/05/96\r");
  ASSERT_TRUE(run.WaitFor("Example : Mom's Birthday\r\n"));
  run.Type("Mom's Birthday\r");
  ASSERT_TRUE(run.Ends());
  EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << run.Output();
  EXPECT_NE(run.Output().find("? Mom's Birthday\r\n"), std::string::npos) << run.Output();
  EXPECT_EQ(home.DataFile(), kNothingDueAndAnAlarm);
}

INSTANTIATE_TEST_SUITE_P(Terms, DumbTerminalEndToEnd,
                         testing::Values(DumbCase{"TermDumb", "dumb"},
                                         DumbCase{"TermUnset", std::nullopt}),
                         [](const testing::TestParamInfo<DumbCase>& info) {
                           return info.param.name;
                         });

struct InformationCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* output_begins;
};

void PrintTo(const InformationCase& c, std::ostream* out) { *out << c.name; }

class InformationEndToEnd : public testing::TestWithParam<InformationCase> {};

// In a directory without a data file, where any other run would be a first
// run: only the text goes out, and no file is made.
TEST_P(InformationEndToEnd, PrintsOnlyTheTextAndLeavesNoFile) {
  TempHome home;
  PseudoTerminalRun run(home, {.arguments = GetParam().arguments});
  ASSERT_TRUE(run.Ends());
  EXPECT_TRUE(run.Output().starts_with(GetParam().output_begins)) << run.Output();
  EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << run.Output();
  EXPECT_FALSE(home.AnyDataFile());
}

INSTANTIATE_TEST_SUITE_P(
    Options, InformationEndToEnd,
    testing::Values(InformationCase{"Version", {"--version"}, "pelmo " PELMO_VERSION "\r\n"},
                    InformationCase{"Help", {"--help"}, "Usage: pelmo [COMMAND]\r\n"},
                    InformationCase{"HelpAfterACommand", {"V", "--help"}, "Usage: pelmo"},
                    InformationCase{"ShortHelp", {"-h"}, "Usage: pelmo [COMMAND]\r\n"}),
    [](const testing::TestParamInfo<InformationCase>& info) { return info.param.name; });

// An option the program does not know is a mistake to tell, not a daily
// check that would wait at a due alarm's prompt for the next command typed.
TEST(PseudoTerminalEndToEnd, AnUnknownOptionTouchesNothing) {
  for (const char* option : {"-v", "--foo"}) {
    TempHome home;
    const std::string due = Bytes({1, 1, 95, 1, 1, 95}) + Record(1, 5, 95, "Mom's Birthday");
    home.WriteDataFile(due);
    PseudoTerminalRun run(home, {.arguments = {option}});
    ASSERT_TRUE(run.Ends(2)) << option;
    EXPECT_EQ(run.Output(), "Usage: pelmo [COMMAND]\r\npelmo: unknown option '" +
                                std::string(option) + "'; try 'pelmo --help'\r\n");
    EXPECT_EQ(home.DataFile(), due) << option;
  }
}

}  // namespace
}  // namespace e2e
