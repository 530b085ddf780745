// A signal from outside while the program waits for the user: the terminal is
// handed back as the shell gave it, the data file is as it was (and was not
// even open), and the prompt comes back.
//
// An interactive bash puts its own terminal settings back after a job that a
// signal killed, which would hide a program that does not. So the program runs
// inside a small script, a non-interactive bash that restores nothing: it
// saves the settings before the program, saves them again after it, and then
// reads a line through the terminal exactly as the program left it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

constexpr const char* kReviewPrompt =
    "Press E to remove this Alarm, or press any Other key to leave in place";

const std::string kOldContent =
    Bytes({1, 27, 96, 2, 9, 96}) + Record(5, 10, 96, "Mom") + Record(10, 13, 96, "Call Bob");

// What a first run has written by its greeting on the session's date.
const std::string kDueFromChristmas1995 = Bytes({12, 32, 95, 12, 45, 95});

// `stty -g` before and after the program, `stty -a` after it, then one line
// read through the terminal. No core files from QUIT and SEGV.
constexpr const char* kWatchScript = R"(#!/bin/bash
ulimit -c 0
stty -g > ~/.signals/before
pelmo
status=$?
echo
echo "pelmo ended with status $status"
stty -g > ~/.signals/after
stty -a > ~/.signals/after-long
IFS= read -r line
echo "read back [$line]"
)";

// The pids of the programs named pelmo whose working directory is directory;
// the temp HOME of a session makes that this test's own.
std::vector<pid_t> PelmoProcessesIn(const std::filesystem::path& directory) {
  std::vector<pid_t> found;
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(directory);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    if (ReadWholeFile(entry.path() / "comm") != "pelmo\n") continue;
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path() / "cwd", gone) != wanted) continue;
    found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Whether the process has the data file open.
bool HoldsDataFile(pid_t pid) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path(), gone).filename() == "nextdate.dat") return true;
  }
  return false;
}

// The flag appears as a word of `stty -a`, not turned off ("-echo").
bool FlagOn(const std::string& stty_all, const std::string& flag) {
  std::istringstream words(stty_all);
  std::string word;
  while (words >> word)
    if (word == flag) return true;
  return false;
}

bool CursorAtLineInput(const PaneState& pane) {
  const std::string& row = pane.rows[static_cast<std::size_t>(pane.cursor_row - 1)];
  return row.starts_with("? ") && pane.cursor_column > 2;
}

bool Shows(const PaneState& pane, std::string_view text) {
  return std::any_of(pane.rows.begin(), pane.rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

// A place where the program waits for the user, and how to get there.
struct WaitPoint {
  const char* name;
  const char* word;
  std::optional<std::string> old;  // the data file before the run
  std::function<testing::AssertionResult(TmuxSession&)> reach;
  std::string held;  // the data file while the program waits there
};

struct Signal {
  const char* name;
  int number;
};

const WaitPoint kWaitPoints[] = {
    {"FirstRunGreeting", "H", std::nullopt,
     [](TmuxSession& s) {
       return s.WaitFor("the greeting's line input", [](const PaneState& pane) {
         return Shows(pane, "Press Enter to Continue") && CursorAtLineInput(pane);
       });
     },
     kDueFromChristmas1995},
    {"AlarmDatePrompt", "A", kOldContent,
     [](TmuxSession& s) {
       testing::AssertionResult at_prompt = s.WaitFor("the date prompt", [](const PaneState& pane) {
         return Shows(pane, "Required Format - xx/xx/xx") && CursorAtLineInput(pane);
       });
       if (!at_prompt) return at_prompt;
       s.Type("12/2");
       return s.WaitForText("? 12/2");
     },
     kOldContent},
    // The first alarm marked for removal, the wait at the second.
    {"EraseReviewKeyWait", "E", kOldContent,
     [](TmuxSession& s) {
       testing::AssertionResult first = s.WaitFor("the first review", [](const PaneState& pane) {
         return Shows(pane, "Mom") && Shows(pane, kReviewPrompt);
       });
       if (!first) return first;
       s.Type("E");
       return s.WaitFor("the second review", [](const PaneState& pane) {
         return Shows(pane, "Call Bob") && Shows(pane, kReviewPrompt);
       });
     },
     kOldContent},
};

const Signal kSignals[] = {
    {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}, {"SEGV", SIGSEGV},
};

void PrintTo(const WaitPoint& point, std::ostream* out) { *out << point.name; }
void PrintTo(const Signal& signal, std::ostream* out) { *out << "SIG" << signal.name; }

class SignalsEndToEnd : public testing::TestWithParam<std::tuple<WaitPoint, Signal>> {};

TEST_P(SignalsEndToEnd, TheTerminalAndTheFileAreAsBefore) {
  const auto& [point, signal] = GetParam();
  TmuxSession session({.fake_date = "1995-12-25"});
  std::filesystem::create_directories(session.Home() / ".signals");
  const std::filesystem::path script = session.Home() / "watch";
  std::ofstream(script) << kWatchScript;
  std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  if (point.old) session.WriteDataFile(*point.old);

  ASSERT_TRUE(session.Clear());
  session.TypeLine(std::string("./watch ") + point.word);
  ASSERT_TRUE(point.reach(session)) << session.Dump();

  const std::vector<pid_t> pids = PelmoProcessesIn(session.Home());
  ASSERT_EQ(pids.size(), 1u) << "this session's pelmo";
  EXPECT_FALSE(HoldsDataFile(pids[0])) << "the file is open while the program waits";
  EXPECT_EQ(session.DataFile(), point.held);
  ASSERT_EQ(kill(pids[0], signal.number), 0);

  // The signal ends the run, and the shell learns which one.
  const std::string ended = "pelmo ended with status " + std::to_string(128 + signal.number);
  ASSERT_TRUE(session.WaitForText(ended)) << session.Dump();

  // A line through the terminal as the program left it: echoed as typed, the
  // erase key obeyed, Enter taken for the line end, output starting each row
  // at column 1.
  session.Type("hellx");
  session.Key("BSpace");
  session.Type("o there");
  session.Key("Enter");
  ASSERT_TRUE(session.WaitForPrompt()) << "the line typed after the program did not come through\n"
                                       << session.Dump();
  const std::vector<std::string> screen = session.Screen();
  const auto ended_row = std::find(screen.begin(), screen.end(), PaddedRow(ended));
  ASSERT_TRUE(ended_row != screen.end()) << "the line must start in column 1\n" << session.Dump();
  ASSERT_GE(screen.end() - ended_row, 3) << session.Dump();
  EXPECT_EQ(ended_row[1], PaddedRow("hello there")) << session.Dump();
  EXPECT_EQ(ended_row[2], PaddedRow("read back [hello there]")) << session.Dump();

  const std::filesystem::path saved = session.Home() / ".signals";
  const std::optional<std::string> before = ReadWholeFile(saved / "before");
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(ReadWholeFile(saved / "after"), before) << "the terminal settings differ";
  const std::string after = ReadWholeFile(saved / "after-long").value_or("");
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(FlagOn(after, flag)) << flag << " is off after the program:\n" << after;

  // And so at the prompt.
  ASSERT_TRUE(session.RunShell("stty -a > ~/.signals/at-prompt"));
  const std::string at_prompt = ReadWholeFile(saved / "at-prompt").value_or("");
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(FlagOn(at_prompt, flag)) << flag << " is off at the prompt:\n" << at_prompt;

  EXPECT_EQ(session.DataFile(), point.held) << "the data file changed";
  EXPECT_TRUE(PelmoProcessesIn(session.Home()).empty());
}

INSTANTIATE_TEST_SUITE_P(WhileWaiting, SignalsEndToEnd,
                         testing::Combine(testing::ValuesIn(kWaitPoints),
                                          testing::ValuesIn(kSignals)),
                         [](const testing::TestParamInfo<std::tuple<WaitPoint, Signal>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace e2e
