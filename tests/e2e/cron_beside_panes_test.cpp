// Runs no one watches, started as cron starts them, on the same data file at
// the same time as runs a user types at a shell prompt in tmux windows:
// every change of every run is kept, counted record by record, and every
// window gets its terminal back as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/alarm_records.h"
#include "tests/e2e/build_paths.h"
#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kOldHeader = Bytes({12, 31, 199, 12, 31, 199});
const std::string kAlarmDate = Bytes({12, 25, 95});
constexpr std::string_view kScreenWaitNotice = "Waiting for another run of PelmO to finish";
const std::string kWaitNotice = "pelmo: " + std::string(kScreenWaitNotice);

// True once done holds, false when it has not within the time given.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = 4 * kWaitTimeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string Read(const fs::path& path) { return ReadWholeFile(path).value_or(""); }

// What the backup and defrag commands store today: month, day plus the
// interval (not normalised), year minus 1900.
std::string DueHeaderOf(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return Bytes({local.tm_mon + 1, local.tm_mday + 7, local.tm_year, local.tm_mon + 1,
                local.tm_mday + 20, local.tm_year});
}

// One kind of cron run: a line of sh, whose $1 is the job and $2 the run.
struct CronJob {
  std::string line;
  bool adds;  // gives the alarm "Cron <job>.<run>"; else sets a due date
};

const std::string kCronAlarm = "printf '12/25/95\\nCron %s.%s\\n' $1 $2";

// Each job runs again and again, one run after the other, until the test
// says stop; the jobs run side by side.
const std::vector<CronJob> kJobs = {
    {kCronAlarm + " | cron A", true},  // a pipe that ends
    {kCronAlarm + " | cron A", true},
    {kCronAlarm + " >runs/in.$1; cron A <runs/in.$1", true},  // a file
    {kCronAlarm + " | cron A >&-", true},                     // no standard output
    {"cron B </dev/null", false},
    {": | cron B", false},  // a pipe that has ended already
    {"cron D </dev/null", false},
    {": | cron D", false},
    {"cron 2 </dev/null", false},
};

// The cron jobs, started in the home by one sh of its own; each run leaves
// runs/out.J.R, err.J.R and status.J.R for job J's run R.
class CronJobs {
 public:
  // environment: NAME=VALUE words that every run gets as well.
  CronJobs(const fs::path& home, const std::vector<std::string>& environment) : home_(home) {
    fs::create_directories(runs());
    std::ostringstream script;
    script << "cd '" << home_.string() << "' || exit 99\n"
           << "cron() { env -i HOME='" << home_.string() << "' PATH='" << PELMO_BINARY_DIR
           << ":/usr/bin:/bin'";
    for (const std::string& word : environment) script << " '" << word << "'";
    script << " setsid -w pelmo \"$@\"; }\n"
           << "run() {\n  case $1 in\n";
    for (std::size_t job = 0; job < kJobs.size(); ++job)
      script << "  " << job << ") " << kJobs[job].line << " ;;\n";
    script << "  esac\n}\n"
           << "job() {\n  i=0\n"
           // A bound, should the test itself be gone.
           << "  while [ $i -lt 10 ] || { [ ! -e runs/stop ] && [ $i -lt 1000 ]; }; do\n"
           << "    i=$((i + 1))\n"
           << "    run $1 $i >runs/out.$1.$i 2>runs/err.$1.$i\n"
           << "    echo $? >runs/status.$1.$i\n"
           << "  done\n}\n";
    for (std::size_t job = 0; job < kJobs.size(); ++job) script << "job " << job << " &\n";
    script << "wait\n";
    std::ofstream(runs() / "jobs.sh") << script.str();

    const std::string sh = "/bin/sh";
    const std::string file = (runs() / "jobs.sh").string();
    char* argv[] = {const_cast<char*>(sh.c_str()), const_cast<char*>(file.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, sh.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~CronJobs() {
    Stop();
    if (!Ended()) kill(pid_, SIGKILL);
  }
  CronJobs(const CronJobs&) = delete;
  CronJobs& operator=(const CronJobs&) = delete;

  bool started() const { return pid_ > 0; }
  fs::path runs() const { return home_ / "runs"; }
  fs::path File(const char* kind, std::size_t job, int run) const {
    return runs() / (std::string(kind) + "." + std::to_string(job) + "." + std::to_string(run));
  }

  // Tells the jobs to end after the run each is in.
  void Stop() const { std::ofstream(runs() / "stop").flush(); }

  // Whether every job has ended, waiting for it a while.
  bool Ended() {
    if (pid_ <= 0) return true;
    const bool ended = Eventually([this] {
      int status = 0;
      return waitpid(pid_, &status, WNOHANG) == pid_;
    });
    if (ended) pid_ = 0;
    return ended;
  }

 private:
  fs::path home_;
  pid_t pid_ = 0;
};

// One step of a run in a window: once the window shows wait_for, the
// literal text typed, then the key (a tmux key name) pressed.
struct Step {
  std::string wait_for;
  std::string text;
  std::string key;
};

// A run the user starts at the prompt of a window and answers there, up to
// its last key, which all the windows get at once.
struct PaneRun {
  std::string line;  // typed at the prompt
  std::vector<Step> steps;
  Step last;  // its wait_for says the run is ready for it
  // What the window shows once the run has ended; empty: the run ended on
  // a cleared screen (EndedOnAClearedScreen).
  std::string shown_at_end;
  std::string adds;  // the alarm text it adds, if any
};

// The prompt stands alone after the run, on row 1, or on row 2 below the
// notice of a wait for the lock, which the run showed after it had cleared
// the screen.
bool EndedOnAClearedScreen(const PaneState& pane) {
  const std::vector<std::string> waited = {PaddedRow(kScreenWaitNotice), PaddedRow("C:\\> ")};
  return (pane.cursor_row == 1 && pane.rows[0] == PaddedRow("C:\\> ")) ||
         (pane.cursor_row == 2 && std::equal(waited.begin(), waited.end(), pane.rows.begin()));
}

PaneRun TypedAlarm(const std::string& text) {
  return {"pelmo A",
          {{"", "", "Enter"},
           {"Required Format - xx/xx/xx", "12/25/95", "Enter"},
           {"Input Message Associated with Alarm", text, ""}},
          {"? " + text, "", "Enter"},
          "? " + text,
          text};
}

// A run that needs no answer, or takes them from where its input comes from.
PaneRun Unanswered(const std::string& line, const std::string& shown_at_end,
                   const std::string& adds = "") {
  return {line, {}, {line, "", "Enter"}, shown_at_end, adds};
}

// The words of `stty -a`.
std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    if (word.back() == ';') word.pop_back();
    words.insert(word);
  }
  return words;
}

// The window's run, up to its last key.
testing::AssertionResult StartPaneRun(Window& window, const PaneRun& run) {
  window.Type(run.line);
  for (const Step& step : run.steps) {
    if (!step.wait_for.empty()) {
      if (testing::AssertionResult shown = window.WaitForText(step.wait_for); !shown) return shown;
    }
    if (!step.text.empty()) window.Type(step.text);
    if (!step.key.empty()) window.Key(step.key);
  }
  return window.WaitForText(run.last.wait_for);
}

// The window once its run has ended: no failure report, what the run shows.
void ExpectEndShown(Window& window, const PaneRun& run) {
  const PaneState state = window.State();
  bool shown = false;
  for (const std::string& row : state.rows) {
    EXPECT_EQ(row.find("PELMOVIX"), std::string::npos) << window.Dump();
    shown = shown || row.find(run.shown_at_end) != std::string::npos;
  }
  if (run.shown_at_end.empty()) shown = EndedOnAClearedScreen(state);
  EXPECT_TRUE(shown) << window.Dump();
}

// What the shell got back from the window's run, asked at its prompt: the
// status 0, and the terminal in its usual modes.
void ExpectTerminalBack(Window& window, const fs::path& directory) {
  const fs::path status = directory / "status";
  const fs::path stty = directory / "stty";
  fs::create_directories(directory);
  window.Type("echo $? >'" + status.string() + "'; stty -a >'" + stty.string() + ".part'; mv '" +
              stty.string() + ".part' '" + stty.string() + "'");
  window.Key("Enter");
  ASSERT_TRUE(Eventually([&] { return fs::exists(stty); })) << window.Dump();
  EXPECT_TRUE(window.WaitForPrompt());
  EXPECT_EQ(Read(status), "0\n") << window.Dump();
  const std::set<std::string> modes = Words(Read(stty));
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(modes.count(mode)) << window.target() << ": stty -a lacks " << mode;
}

// Every cron run landed its change or said why on stderr, and none had to;
// the alarms of those that landed go into given. Gives the count of runs.
int ExpectCronRunsLanded(const CronJobs& cron, const std::string& data,
                         std::multiset<std::string>* given) {
  int runs = 0;
  std::vector<std::string> failures;
  for (std::size_t job = 0; job < kJobs.size(); ++job) {
    for (int run = 1; fs::exists(cron.File("status", job, run)); ++run) {
      ++runs;
      const std::string name = std::to_string(job) + "." + std::to_string(run);
      const std::string out = Read(cron.File("out", job, run));
      const std::string err = Read(cron.File("err", job, run));
      EXPECT_EQ(Read(cron.File("status", job, run)), "0\n") << name;
      bool said_why = false;
      std::istringstream lines(err);
      for (std::string line; std::getline(lines, line);) {
        if (line == kWaitNotice) continue;
        EXPECT_EQ(line.rfind("pelmo: ", 0), 0u) << name << ": " << err;
        said_why = true;
      }
      const std::string text = "Cron " + name;
      const bool landed = kJobs[job].adds ? data.find("\n\r" + text + "\n\r") != std::string::npos
                                          : out.find("Succesfully") != std::string::npos;
      EXPECT_NE(landed, said_why) << "cron run " << name << " landed its change: " << landed
                                  << "; its stderr: " << err << "; its screen: " << out;
      if (kJobs[job].adds && landed) given->insert(text);
      if (said_why) failures.push_back(name + ": " + err);
    }
  }
  EXPECT_EQ(failures, std::vector<std::string>{}) << "no run held the lock for long";
  return runs;
}

// The lock every run takes: flock, or where flock fails, the held file.
struct Locks {
  const char* name;
  std::vector<std::string> environment;  // of every run, attended or not
};

void PrintTo(const Locks& locks, std::ostream* out) { *out << locks.name; }

class CronBesidePanesTest : public testing::TestWithParam<Locks> {};

TEST_P(CronBesidePanesTest, EveryChangeOfEveryRunIsKept) {
  const std::vector<std::string>& environment = GetParam().environment;
  TmuxSession session;
  session.WriteDataFile(kOldHeader + Record(12, 25, 95, "Keep 1") + Record(12, 25, 95, "Erase me") +
                        Record(12, 25, 95, "Keep 2"));
  const std::string before_header = DueHeaderOf(std::time(nullptr));

  // Input for a run in a window that reads no keys.
  fs::create_directories(session.Home() / "runs");
  std::ofstream(session.Home() / "runs" / "pane.in") << "12/25/95\nPane file\n";
  const std::vector<PaneRun> pane_runs = {
      // First, so that it reviews the three records above: keeps "Keep 1",
      // marks "Erase me", and waits at "Keep 2".
      {"pelmo E",
       {{"", "", "Enter"}, {"Keep 1", "", "x"}, {"Erase me", "", "E"}},
       {"Keep 2", "", "x"},
       "",
       ""},
      TypedAlarm("Pane 1"),
      TypedAlarm("Pane 2"),
      TypedAlarm("Pane 3"),
      TypedAlarm("Pane 4"),
      Unanswered("pelmo B", "Backup Date Succesfully Modified to 7 Days from Today"),
      Unanswered("pelmo D", "Defrag Date Succesfully Modified to 20 Days from Today"),
      // The screen a terminal, the input not.
      Unanswered("pelmo A <runs/pane.in", "? Pane file", "Pane file"),
      Unanswered("pelmo 2 </dev/null", "Defrag Date Succesfully Modified to 20 Days from Today"),
  };
  std::vector<Window> windows;
  for (std::size_t pane = 0; pane < pane_runs.size(); ++pane)
    windows.emplace_back(session, static_cast<int>(pane) + 1, environment);
  for (Window& window : windows) ASSERT_TRUE(window.WaitForPrompt());
  for (std::size_t pane = 0; pane < pane_runs.size(); ++pane)
    ASSERT_TRUE(StartPaneRun(windows[pane], pane_runs[pane]));

  // The cron jobs under way, then every window's last key in one tmux command.
  CronJobs cron(session.Home(), environment);
  ASSERT_TRUE(cron.started());
  ASSERT_TRUE(Eventually([&] { return fs::exists(cron.File("status", 0, 1)); }))
      << "the first cron run never ended";
  std::vector<std::string> last_keys;
  for (std::size_t pane = 0; pane < pane_runs.size(); ++pane) {
    if (!last_keys.empty()) last_keys.push_back(";");
    last_keys.insert(last_keys.end(),
                     {"send-keys", "-t", windows[pane].target(), pane_runs[pane].last.key});
  }
  session.Tmux(last_keys);

  // One wait for all: a run that hangs costs its patience once, not per window.
  const auto all_back = [&windows] {
    return std::all_of(windows.begin(), windows.end(),
                       [](Window& window) { return Window::AtPrompt(window.State()); });
  };
  Eventually(all_back, 2 * kWaitTimeout);
  std::vector<bool> back;
  for (std::size_t pane = 0; pane < windows.size(); ++pane) {
    back.push_back(Window::AtPrompt(windows[pane].State()));
    EXPECT_TRUE(back.back()) << "not back at its prompt: " << windows[pane].Dump();
    if (back.back()) ExpectEndShown(windows[pane], pane_runs[pane]);
  }
  cron.Stop();
  for (std::size_t pane = 0; pane < windows.size(); ++pane)
    if (back[pane])
      ExpectTerminalBack(windows[pane], cron.runs() / ("pane." + std::to_string(pane)));
  ASSERT_TRUE(cron.Ended()) << "the cron jobs never ended";

  // Every alarm given, each once: the panes', the cron runs' that landed,
  // the two that E kept; not the one it erased.
  std::multiset<std::string> given = {"Keep 1", "Keep 2"};
  for (const PaneRun& run : pane_runs)
    if (!run.adds.empty()) given.insert(run.adds);
  const std::string data = session.DataFile().value_or("");
  const int cron_runs = ExpectCronRunsLanded(cron, data, &given);
  EXPECT_GE(cron_runs, static_cast<int>(10 * kJobs.size()));

  ASSERT_GE(data.size(), 6u);
  const std::string after_header = DueHeaderOf(std::time(nullptr));
  EXPECT_TRUE(data.substr(0, 6) == before_header || data.substr(0, 6) == after_header)
      << testing::PrintToString(data.substr(0, 6));
  EXPECT_EQ(AlarmTexts(data, kAlarmDate), given) << cron_runs << " cron runs";
}

INSTANTIATE_TEST_SUITE_P(Locks, CronBesidePanesTest,
                         testing::Values(Locks{"Flock", {}},
                                         Locks{"HeldFile", {"LD_PRELOAD=" PELMO_NO_FLOCK}}),
                         [](const testing::TestParamInfo<Locks>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
