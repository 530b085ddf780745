#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/compat.h"
#include "platform/text_locale.h"
#include "terminal/code_page.h"

namespace platform {
namespace {

// The terminal hosts and the terminal's type are found through the
// environment; these tests use their own pseudo-terminal of the type term
// (nullptr: no TERM), whatever the tests run in.
class NoTerminalHost {
 public:
  explicit NoTerminalHost(const char* term = "xterm") {
    for (const char* name : {"TMUX", "TMUX_PANE", "STY", "WINDOW", "TERM"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    if (term != nullptr) setenv("TERM", term, 1);
  }
  ~NoTerminalHost() {
    unsetenv("TERM");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads from fd until `count` bytes came or nothing more comes for a while.
std::string ReadSome(int fd, std::size_t count) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < count) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 2000) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Until the first key is read, the terminal is left as it is; a read of
// nothing takes it over.
void TakeOver(PosixTerminal& terminal) { ASSERT_EQ(terminal.Read(0), std::string()); }

// Answers the cursor report's question once it has been asked on master.
std::thread AnswerTheCursorQuestion(int master, std::string answer,
                                    std::chrono::milliseconds delay = {}) {
  return std::thread([master, answer, delay] {
    std::string asked;
    char byte;
    while (asked.find("\x1b[6n") == std::string::npos && read(master, &byte, 1) == 1) asked += byte;
    std::this_thread::sleep_for(delay);
    WriteAll(master, answer);
  });
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class PseudoTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &shell_settings_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  termios Settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  NoTerminalHost no_host_;
  int master_ = -1;
  int slave_ = -1;
  termios shell_settings_{};
};

TEST_F(PseudoTerminalTest, RawInputFromTheFirstReadAndTheExactSettingsAfter) {
  {
    PosixTerminal terminal(slave_, slave_);
    EXPECT_TRUE(terminal.Interactive());
    EXPECT_TRUE(terminal.OutputIsTerminal());
    EXPECT_FALSE(terminal.CellsReadable());
    EXPECT_TRUE(SameSettings(Settings(), shell_settings_)) << "taken over before it was needed";
    TakeOver(terminal);
    const termios raw = Settings();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag, shell_settings_.c_oflag);
  }
  EXPECT_TRUE(SameSettings(Settings(), shell_settings_));
}

// A run that neither draws nor reads a key: no setting, no signal action and
// no byte of the terminal's is touched.
TEST_F(PseudoTerminalTest, ARunThatShowsNothingTouchesNothing) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    PosixTerminal terminal(slave_, slave_);
    EXPECT_FALSE(terminal.CellsReadable());
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(during.sa_handler, before.sa_handler);
  }
  EXPECT_TRUE(SameSettings(Settings(), shell_settings_));
  pollfd waiting{master_, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "something was written";
}

TEST_F(PseudoTerminalTest, RestoreKeepsTypedAheadKeysForTheShell) {
  PosixTerminal terminal(slave_, slave_);
  TakeOver(terminal);
  WriteAll(master_, "dir");
  pollfd waiting{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 2000), 1);
  terminal.Restore();
  EXPECT_TRUE(SameSettings(Settings(), shell_settings_));
  EXPECT_EQ(ReadSome(slave_, 3), "dir");  // the shell gets them
}

TEST_F(PseudoTerminalTest, ReadGivesTypedBytesUnchanged) {
  PosixTerminal terminal(slave_, slave_);
  TakeOver(terminal);
  WriteAll(master_, "a\r\x03\x1bOP");
  std::string typed;
  while (typed.size() < 6) {
    const std::optional<std::string> got = terminal.Read(2000);
    ASSERT_TRUE(got);
    ASSERT_FALSE(got->empty());
    typed += *got;
  }
  EXPECT_EQ(typed, "a\r\x03\x1bOP");
}

TEST_F(PseudoTerminalTest, ReadTimesOutWithoutSpinning) {
  PosixTerminal terminal(slave_, slave_);
  const auto started = std::chrono::steady_clock::now();
  const double cpu_before = CpuSeconds();
  EXPECT_EQ(terminal.Read(50), std::string());
  const double cpu_used = CpuSeconds() - cpu_before;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));
  EXPECT_LT(cpu_used, 0.1) << "the wait burns the processor";
}

TEST_F(PseudoTerminalTest, ReadBackAsksForTheCursorAndKeepsKeysTypedBeforeTheAnswer) {
  PosixTerminal terminal(slave_, slave_);
  std::thread answer = AnswerTheCursorQuestion(master_, "xy\x1b[7;12Rz");
  const ScreenImage image = terminal.ReadBack();
  answer.join();
  EXPECT_EQ(image.cursor_row, 7);
  EXPECT_EQ(image.cursor_column, 12);
  EXPECT_EQ(image.cells[5][0], ' ');
  EXPECT_FALSE(image.cells_read) << "a cursor report gives no cells";
  EXPECT_TRUE(SameSettings(Settings(), shell_settings_)) << "raw input outlived the report";
  EXPECT_EQ(terminal.Read(0), "xyz");
}

TEST_F(PseudoTerminalTest, ReadBackWithoutAnAnswerGivesABlankScreen) {
  PosixTerminal terminal(slave_, slave_, TerminalTimeouts{1000, 50});
  std::thread answer = AnswerTheCursorQuestion(master_, "q");
  const ScreenImage image = terminal.ReadBack();
  answer.join();
  EXPECT_EQ(image.cursor_row, 1);
  EXPECT_FALSE(image.cells_read);
  EXPECT_EQ(terminal.Read(0), "q");
}

TEST_F(PseudoTerminalTest, ShowWritesTheRenderedFrame) {
  PosixTerminal terminal(slave_, slave_);
  std::thread answer = AnswerTheCursorQuestion(master_, "\x1b[10;1R");
  terminal.ReadBack();
  answer.join();

  ScreenImage image;
  std::array<std::array<bool, kColumns>, kRows> dirty{};
  image.cells[0][0] = 27;
  dirty[0][0] = true;
  image.cursor_row = 1;
  image.cursor_column = 2;
  const Frame frame{&image, 0, &dirty, false};
  terminal.Show(frame);
  // In the locale's character set: the escape as ← in UTF-8, else as '?'.
  const std::string expected =
      terminal::Recode(RenderFrame(frame, terminal::Placement{}).bytes, TerminalCharset());
  EXPECT_EQ(ReadSome(master_, expected.size()), expected);

  terminal.Bell();
  EXPECT_EQ(ReadSome(master_, 1), "\a");
}

TEST_F(PseudoTerminalTest, DiscardTypeaheadDropsWaitingKeys) {
  PosixTerminal terminal(slave_, slave_);
  TakeOver(terminal);
  WriteAll(master_, "abc");
  pollfd waiting{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 2000), 1);
  terminal.DiscardTypeahead();
  EXPECT_EQ(terminal.Read(50), std::string());
}

// Each signal whose default action ends the process, the real-time ones
// included: none may end the run with the terminal left raw.
TEST_F(PseudoTerminalTest, EndingSignalsPutTheTerminalBack) {
  for (int signal_number = 1; signal_number < compat::kSignalLimit; ++signal_number) {
    // SIGKILL cannot be caught, and SIGPIPE is ignored for the whole run.
    if (signal_number == SIGKILL || signal_number == SIGPIPE ||
        !compat::EndsProcessByDefault(signal_number))
      continue;
#if PELMO_UNDER_EMULATOR && defined(SIGRTMAX)
    // qemu-user keeps the highest real-time signals for itself.
    if (signal_number > SIGRTMAX - 2) continue;
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      // Under nohup SIGHUP comes ignored, and a signal ignored from the start
      // is left so: this test is of the ones that end the run.
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      // The C library keeps a few real-time signals for itself.
      if (sigaction(signal_number, &default_action, nullptr) != 0) _exit(2);
      PosixTerminal terminal(slave_, slave_);
      TakeOver(terminal);
      raise(signal_number);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) continue;
    EXPECT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal_number);
    }
    EXPECT_TRUE(SameSettings(Settings(), shell_settings_)) << strsignal(signal_number);
    tcsetattr(slave_, TCSANOW, &shell_settings_);
  }
}

// Ctrl+Z stops the program's process group, with the shell's settings on the
// terminal while it is stopped; where stop signals are ignored it does nothing.
TEST_F(PseudoTerminalTest, SuspendStopsTheJobUnlessStopSignalsAreIgnored) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGTSTP ignored" : "SIGTSTP by default");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);  // the stop reaches this group only
      if (ignored) signal(SIGTSTP, SIG_IGN);
      bool suspended = false;
      {
        PosixTerminal terminal(slave_, slave_);
        terminal.Read(0);
        suspended = terminal.Suspend();
      }
      _exit(suspended ? 10 : 11);
    }
    setpgid(child, child);
    int status = 0;
    if (!ignored) {
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status));
      EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
      EXPECT_TRUE(SameSettings(Settings(), shell_settings_));
      ASSERT_EQ(kill(child, SIGCONT), 0);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ignored ? 11 : 10);
    EXPECT_TRUE(SameSettings(Settings(), shell_settings_));
  }
}

TEST_F(PseudoTerminalTest, ASignalTheParentIgnoredStaysIgnored) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGUSR1, SIG_IGN);
    PosixTerminal terminal(slave_, slave_);
    TakeOver(terminal);
    raise(SIGUSR1);
    _exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

// A program waiting for a key on its own terminal, in a process group of its
// own so that a stop signal stops it.
class WaitingProgramTest : public PseudoTerminalTest {
 protected:
  void SetUp() override {
    PseudoTerminalTest::SetUp();
    image_.cells[1][0] = 'x';
    image_.cursor_row = 3;
    image_.cursor_column = 4;
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setpgid(0, 0);
      std::optional<std::string> key;
      {
        PosixTerminal terminal(slave_, slave_);
        std::array<std::array<bool, kColumns>, kRows> dirty{};
        dirty[1][0] = true;
        terminal.Show(Frame{&image_, 0, &dirty, false});
        key = terminal.Read(-1);
      }
      _exit(key == "q" ? 0 : 1);
    }
    ASSERT_TRUE(Reaches("x\x1b[3;4H"));
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    PseudoTerminalTest::TearDown();
  }

  // The whole model drawn again for a terminal of this size.
  std::string Redrawn(int rows) const {
    terminal::PaneView view;
    view.Start(image_, terminal::Placement{});
    view.Refit(rows, kColumns);
    return view.Redraw();
  }

  // Reads the program's output until it holds bytes.
  testing::AssertionResult Reaches(std::string_view bytes) {
    char buffer[4096];
    for (;;) {
      if (output_.find(bytes) != std::string::npos) return testing::AssertionSuccess();
      pollfd waiting{master_, POLLIN, 0};
      const ssize_t got = poll(&waiting, 1, 5000) == 1 ? read(master_, buffer, sizeof buffer) : 0;
      if (got <= 0) return testing::AssertionFailure() << "output so far: " << output_;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  testing::AssertionResult EndsOnAKey() {
    WriteAll(master_, "q");
    int status = 0;
    if (waitpid(child_, &status, 0) != child_) return testing::AssertionFailure() << "no child";
    child_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "status " << status;
  }

  ScreenImage image_;
  pid_t child_ = -1;
  std::string output_;
};

TEST_F(WaitingProgramTest, AStopHandsTheShellItsSettingsAndTheContinueTakesThemBack) {
  ASSERT_FALSE(SameSettings(Settings(), shell_settings_));
  ASSERT_EQ(kill(child_, SIGTSTP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, WUNTRACED), child_);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameSettings(Settings(), shell_settings_));

  output_.clear();
  ASSERT_EQ(kill(child_, SIGCONT), 0);
  ASSERT_TRUE(Reaches(Redrawn(kRows)));
  EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_TRUE(EndsOnAKey());
  EXPECT_TRUE(SameSettings(Settings(), shell_settings_));
}

TEST_F(WaitingProgramTest, AResizeRedrawsTheModelForTheNewSize) {
  winsize size{};
  size.ws_row = 12;
  size.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  output_.clear();
  ASSERT_EQ(kill(child_, SIGWINCH), 0);
  ASSERT_TRUE(Reaches(Redrawn(12)));
  EXPECT_TRUE(EndsOnAKey());
}

// The locale that LC_ALL names, for one test; the terminal's character set
// is its.
class LocaleSetting {
 public:
  explicit LocaleSetting(const char* name) {
    if (const char* value = std::getenv("LC_ALL")) saved_ = value;
    setenv("LC_ALL", name, 1);
  }
  ~LocaleSetting() {
    if (saved_) {
      setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  static bool Exists(const char* name) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t{});
    if (locale == locale_t{}) return false;
    freelocale(locale);
    return true;
  }

 private:
  std::optional<std::string> saved_;
};

class PipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(input_), 0);
    ASSERT_EQ(pipe(output_), 0);
  }
  void TearDown() override {
    for (int fd : {input_[0], input_[1], output_[0], output_[1]})
      if (fd >= 0) close(fd);
  }
  void CloseInput() {
    close(input_[1]);
    input_[1] = -1;
  }

  NoTerminalHost no_host_;
  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
};

TEST_F(PipesTest, InputEndsAndOutputIsPlainText) {
  if (!LocaleSetting::Exists("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  const LocaleSetting utf8("C.UTF-8");
  PosixTerminal terminal(input_[0], output_[1]);
  EXPECT_FALSE(terminal.Interactive());
  EXPECT_FALSE(terminal.OutputIsTerminal());

  const ScreenImage image = terminal.ReadBack();
  EXPECT_EQ(image.cursor_row, 1);
  EXPECT_EQ(image.cells[0][0], ' ');
  EXPECT_FALSE(image.cells_read);

  std::array<std::array<bool, kColumns>, kRows> dirty{};
  dirty[0][0] = true;
  terminal.Show(Frame{&image, 1, &dirty, false});
  terminal.Bell();
  terminal.PrintLines(
      {"\x1b"
       "A",
       "", "\xb3"});
  EXPECT_EQ(ReadSome(output_[0], 10), "←A\n\n│\n");

  WriteAll(input_[1], "12\n");
  CloseInput();
  EXPECT_EQ(terminal.Read(1000), "12\n");
  EXPECT_EQ(terminal.Read(1000), std::nullopt);
}

// Where the locale's character set is not UTF-8 (no LANG at all), a glyph
// that ASCII lacks is one '?', not bytes that show as several wrong ones.
TEST_F(PipesTest, GlyphsTheLocaleCannotShowAreQuestionMarks) {
  for (const char* name : {"C", "no_SUCH.locale"}) {
    const LocaleSetting plain(name);
    PosixTerminal terminal(input_[0], output_[1]);
    terminal.PrintLines({"Caf\x82 \xcd\x01"});
    EXPECT_EQ(ReadSome(output_[0], 8), "Caf? ??\n") << name;
  }
}

// Over a slow link the answer comes late; it still places the screen.
TEST_F(PseudoTerminalTest, ReadBackWaitsForASlowAnswer) {
  PosixTerminal terminal(slave_, slave_, TerminalTimeouts{1000, 300});
  std::thread answer =
      AnswerTheCursorQuestion(master_, "\x1b[9;3R", std::chrono::milliseconds(100));
  const ScreenImage image = terminal.ReadBack();
  answer.join();
  EXPECT_EQ(image.cursor_row, 9);
  EXPECT_EQ(image.cursor_column, 3);
}

// The wait is for the answer, not for a fixed time.
TEST_F(PseudoTerminalTest, ReadBackEndsAsSoonAsTheAnswerIsThere) {
  PosixTerminal terminal(slave_, slave_);
  std::thread answer = AnswerTheCursorQuestion(master_, "\x1b[9;3R");
  const auto started = std::chrono::steady_clock::now();
  terminal.ReadBack();
  answer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

// A dumb terminal is never asked for the cursor and never gets a frame: it
// takes plain lines and the bell, and its keys are read as any terminal's.
TEST_F(PseudoTerminalTest, DumbTerminalGetsNothingButLinesAndTheBell) {
  for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term == nullptr ? "TERM unset" : term);
    NoTerminalHost dumb(term);
    PosixTerminal terminal(slave_, slave_);
    EXPECT_TRUE(terminal.Interactive());
    EXPECT_FALSE(terminal.OutputIsTerminal());

    TakeOver(terminal);
    WriteAll(master_, "\x1b[7;12R");  // an answer waiting must not be taken for one
    ScreenImage image = terminal.ReadBack();
    EXPECT_EQ(image.cursor_row, 1);
    EXPECT_FALSE(image.cells_read);

    std::array<std::array<bool, kColumns>, kRows> dirty{};
    dirty[0][0] = true;
    terminal.Show(Frame{&image, 1, &dirty, false});
    terminal.PrintLines({"line"});
    terminal.Bell();
    EXPECT_EQ(ReadSome(master_, 7), "line\r\n\a");
    EXPECT_EQ(terminal.Read(1000), "\x1b[7;12R");
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Input that never stops (/dev/zero is always readable) does not hold the
// wait past its deadline, and only so much of it is kept.
TEST(AwaitCursorReport, EndsAtItsDeadlineWhileInputKeepsComing) {
  const int endless = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(endless, 0);
  std::string typed;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(AwaitCursorReport(endless, 100, typed));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(typed, std::string(kKeptTypeahead, '\0'));
  close(endless);
}

// Keys around the report, split wherever a read may split them, are kept in
// their order; the report itself is not.
TEST(AwaitCursorReport, KeepsTheKeysAroundTheReport) {
  for (const std::size_t split : {1u, 4u, 7u, 11u}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = "ab\x1b[Ac\x1b[12;34Rd";
    std::thread writer([&] {
      WriteAll(fds[1], bytes.substr(0, split));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      WriteAll(fds[1], bytes.substr(split));
    });
    std::string typed = "x";
    const std::optional<terminal::CursorReport> report = AwaitCursorReport(fds[0], 5000, typed);
    writer.join();
    ASSERT_TRUE(report) << split;
    EXPECT_EQ(report->row, 12);
    EXPECT_EQ(report->column, 34);
    EXPECT_EQ(typed, "xab\x1b[Acd") << split;
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace platform
