// Every run that writes the data file, typed at the prompt under strace: killed
// at each system call that changes the file (and just after the last one), and
// with each of its writes refused. Afterwards the file holds its old bytes or
// its new ones, never a mix and never nothing, except for what a first run
// passes through on purpose: no file or an empty one (the next run is a first
// run again). A refused write is reported and writes nothing.
//
// The runs go through a shell function, `fault WORD STRACE-OPTIONS...`, so that
// the row above the cursor reads "C:\> fault WORD ..." and the program still
// takes WORD for its command word. strace counts injections per system call
// name and per process, so a run without injection records the trace, and the
// n-th call of a name in it is then hit with `when=n`; the injected run's own
// trace shows that exactly that call was hit. No -P: the temp file of the
// rewrite has a random name, and a relative -P name does not match calls on a
// descriptor. No -f: the screen read-back's tmux child is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/strace_trace.h"
#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

constexpr const char* kHitAnyKey = "Hit any key to return to system";
constexpr const char* kReviewPrompt =
    "Press E to remove this Alarm, or press any Other key to leave in place";

// Stored before the runs; on 25 December 1995 the backup becomes 12, 32, 95
// and the defrag 12, 45, 95.
const std::string kOldHeader = Bytes({1, 27, 96, 2, 9, 96});
const std::string kMom = Record(5, 10, 96, "Mom");
const std::string kBob = Record(10, 13, 96, "Call Bob");
const std::string kOldContent = kOldHeader + kMom + kBob;
const std::string kBackup = Bytes({12, 32, 95});
const std::string kDefrag = Bytes({12, 45, 95});

std::string Describe(const std::optional<std::string>& content) {
  if (!content) return "no file";
  std::ostringstream text;
  text << content->size() << " bytes:";
  for (unsigned char c : *content) text << ' ' << static_cast<int>(c);
  return text.str();
}

// ---------------------------------------------------------------------------
// The runs.

// One wait of a run and its answer. The run may end before it (killed, or a
// failure report): then this and the later steps are skipped.
struct Step {
  std::vector<std::string> texts;  // all shown
  bool at_line_input = false;      // and the cursor after a "? " at the start of its row
  std::function<void(TmuxSession&)> answer;
};

// Default member initializers let a run name only what it needs.
struct WritingRun {
  const char* name = "";
  const char* word = "";             // the command word
  std::string working_directory{};   // relative to HOME
  std::optional<std::string> old{};  // in $HOME/nextdate.dat before the run; nullopt: none
  std::vector<Step> steps{};
  std::string expected{};  // $HOME/nextdate.dat after a whole run
  // What the design leaves between old and new when the run is cut short.
  std::vector<std::optional<std::string>> passed_through{};
};

// Names the run in gtest's messages instead of dumping its bytes.
void PrintTo(const WritingRun& run, std::ostream* out) { *out << run.name; }

struct Outcome {
  int status = -1;  // the shell's $? for strace, which passes on pelmo's end
  bool reported = false;
  std::vector<std::string> report_screen;
  Trace trace;
  std::optional<std::string> data;  // $HOME/nextdate.dat
  std::optional<std::string> data_in_working_directory;
  std::vector<std::string> temp_files;  // what a run left beside the data file
};

bool Shows(const PaneState& pane, std::string_view text) {
  return std::any_of(pane.rows.begin(), pane.rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

class FaultsEndToEnd : public testing::TestWithParam<WritingRun> {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("strace -o /dev/null true > /dev/null 2>&1"), 0)
        << "these tests need strace (Debian package strace) and the right to trace a child";
    const WritingRun& run = GetParam();
    session_ = std::make_unique<TmuxSession>(
        SessionOptions{.fake_date = "1995-12-25", .working_directory = run.working_directory});
    faults_ = session_->Home() / ".faults";
    std::filesystem::create_directories(faults_);
    ASSERT_TRUE(session_->RunShell(
        "fault() { strace -y -o ~/.faults/log \"${@:2}\" pelmo; echo $? > ~/.faults/status; }"));
  }

  // The whole run without injection, its trace and its result.
  Trace Record() {
    const Outcome outcome = Run("");
    EXPECT_EQ(outcome.status, 0) << session_->Dump();
    EXPECT_FALSE(outcome.reported) << session_->Dump();
    EXPECT_EQ(outcome.data, GetParam().expected) << Describe(outcome.data);
    EXPECT_TRUE(outcome.temp_files.empty());
    return outcome.trace;
  }

  Outcome Kill(const Target& target) {
    Outcome outcome =
        Run("inject=" + target.name + ":signal=KILL:when=" + std::to_string(target.ordinal));
    EXPECT_EQ(outcome.status, 128 + 9) << session_->Dump();
    EXPECT_TRUE(outcome.trace.killed);
    // The kill falls on entry, so the call it hit is the last one and never ran.
    EXPECT_TRUE(!outcome.trace.calls.empty() && outcome.trace.calls.back().text == target.text &&
                outcome.trace.calls.back().result == "?")
        << "meant to hit " << Describe(target);
    return outcome;
  }

  Outcome Refuse(const Target& target, const std::string& error) {
    Outcome outcome = Run("inject=" + target.name + ":error=" + error +
                          ":when=" + std::to_string(target.ordinal));
    const auto hit = std::find_if(
        outcome.trace.calls.begin(), outcome.trace.calls.end(),
        [](const Call& call) { return call.result.find("(INJECTED)") != std::string::npos; });
    EXPECT_TRUE(hit != outcome.trace.calls.end() && hit->text == target.text)
        << "meant to refuse " << Describe(target);
    return outcome;
  }

  // Types "fault WORD [-e injection]" over the run's old content, answers the
  // run's waits, and a failure report's key.
  Outcome Run(const std::string& injection) {
    const WritingRun& run = GetParam();
    ResetFiles();
    EXPECT_TRUE(session_->Clear());
    session_->TypeLine(std::string("fault ") + run.word +
                       (injection.empty() ? "" : " -e " + injection));

    const auto ended = [this](const PaneState& pane) {
      return std::filesystem::exists(faults_ / "status") || Shows(pane, kHitAnyKey);
    };
    for (const Step& step : run.steps) {
      bool reached = false;
      EXPECT_TRUE(
          session_->WaitFor("the step at " + step.texts.front(), [&](const PaneState& pane) {
            reached = std::all_of(step.texts.begin(), step.texts.end(),
                                  [&](const std::string& text) { return Shows(pane, text); });
            if (reached && step.at_line_input) {
              const std::string& row = pane.rows[static_cast<std::size_t>(pane.cursor_row - 1)];
              reached = row.starts_with("? ") && pane.cursor_column > 2;
            }
            return reached || ended(pane);
          }));
      if (!reached) break;
      step.answer(*session_);
    }

    Outcome outcome;
    EXPECT_TRUE(session_->WaitFor("the end of the run", ended));
    if (!std::filesystem::exists(faults_ / "status")) {
      outcome.reported = true;
      outcome.report_screen = session_->Screen();
      EXPECT_EQ(session_->State().command, "strace") << "the report waits for a key";
      session_->Type("q");
    }
    EXPECT_TRUE(session_->WaitForPrompt());

    outcome.status = std::atoi(ReadWholeFile(faults_ / "status").value_or("-1").c_str());
    outcome.trace = ReadTrace(faults_ / "log");
    outcome.data = session_->DataFile();
    if (!run.working_directory.empty())
      outcome.data_in_working_directory =
          ReadWholeFile(session_->WorkingDirectory() / "nextdate.dat");
    for (const auto& entry : std::filesystem::directory_iterator(session_->Home())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(kTempMark)) outcome.temp_files.push_back(name);
    }
    return outcome;
  }

  // The old content and no trace. A temp file that a killed run left stays,
  // for the next run to remove. The lock file goes, so that every run makes
  // the same calls as the recorded one.
  void ResetFiles() {
    for (const std::filesystem::path& directory :
         {session_->Home(), session_->WorkingDirectory()}) {
      for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("nextdate.dat") && !name.starts_with(kTempMark))
          std::filesystem::remove(entry.path());
      }
    }
    std::filesystem::remove(faults_ / "status");
    std::filesystem::remove(faults_ / "log");
    if (GetParam().old) session_->WriteDataFile(*GetParam().old);
  }

  // Old bytes, new bytes, or a state that the run passes through by design.
  testing::AssertionResult Acceptable(const std::optional<std::string>& data) const {
    const WritingRun& run = GetParam();
    if (data == run.old || data == run.expected) return testing::AssertionSuccess();
    if (std::find(run.passed_through.begin(), run.passed_through.end(), data) !=
        run.passed_through.end())
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "after the run: " << Describe(data) << "\n  old: " << Describe(run.old)
           << "\n  new: " << Describe(run.expected);
  }

  std::unique_ptr<TmuxSession> session_;
  std::filesystem::path faults_;
};

TEST_P(FaultsEndToEnd, AKillAtAnyChangeLeavesTheOldOrTheNewBytes) {
  const Trace recorded = Record();
  const std::vector<Target> targets = KillTargets(recorded);
  ASSERT_FALSE(targets.empty()) << "the run changed nothing";

  for (const Target& target : targets) {
    SCOPED_TRACE("killed at " + Describe(target));
    const Outcome outcome = Kill(target);
    EXPECT_FALSE(outcome.reported);
    EXPECT_TRUE(Acceptable(outcome.data));
    // A run started elsewhere leaves at most the empty file of its probe.
    if (outcome.data_in_working_directory) {
      EXPECT_EQ(*outcome.data_in_working_directory, "") << "in the working directory";
    }
    // Only a kill between the temp file's creation and the rename leaves
    // one, and a run that gets as far as its own removes the one before.
    for (const std::string& name : outcome.temp_files)
      EXPECT_TRUE(name.starts_with(kTempMark)) << name;
    EXPECT_LE(outcome.temp_files.size(), 1u);
  }
  // A whole run after them all leaves no temp file (Record checks).
  Record();
}

TEST_P(FaultsEndToEnd, ARefusedWriteIsReportedAndWritesNothing) {
  const Trace recorded = Record();
  const std::vector<Target> targets = WriteTargets(recorded);
  ASSERT_FALSE(targets.empty()) << "the run wrote nothing";

  const struct {
    const char* error;
    const char* message;
  } refusals[] = {{"ENOSPC", "Disk full"}, {"EIO", "Path/File access error"}};

  for (const Target& target : targets) {
    // What the file holds just before that write: a kill there shows it.
    const std::optional<std::string> before = Kill(target).data;
    EXPECT_TRUE(Acceptable(before)) << Describe(target);

    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::string(refusal.error) + " for " + Describe(target));
      const Outcome outcome = Refuse(target, refusal.error);
      EXPECT_EQ(outcome.status, 0);
      // A full disk sends a change that does not grow the file into the
      // file itself, under a journal: it lands whole, or is reported.
      if (std::string_view(refusal.error) == "ENOSPC" && !outcome.reported) {
        EXPECT_EQ(outcome.data, GetParam().expected) << Describe(outcome.data);
        EXPECT_TRUE(outcome.temp_files.empty());
        continue;
      }
      ASSERT_TRUE(outcome.reported) << session_->Dump();

      const std::regex report_line(std::string(refusal.message) +
                                   " in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *");
      const auto report =
          std::find_if(outcome.report_screen.begin(), outcome.report_screen.end(),
                       [&](const std::string& row) { return std::regex_match(row, report_line); });
      EXPECT_TRUE(report != outcome.report_screen.end() &&
                  std::find(report, outcome.report_screen.end(), PaddedRow(kHitAnyKey)) !=
                      outcome.report_screen.end())
          << "wanted the report for \"" << refusal.message << "\", then \"" << kHitAnyKey << "\"";

      EXPECT_EQ(outcome.data, before) << Describe(outcome.data);
      EXPECT_TRUE(outcome.temp_files.empty()) << "a refused write leaves no temp file behind";
    }
  }
}

// The real calls in the order the crash double is held to: every write of a
// new content synced before its rename, and the directory synced after it.
TEST_P(FaultsEndToEnd, EveryWriteIsSyncedBeforeItsRenameAndTheRenameAfter) {
  const Trace trace = Record();
  const std::string temp_descriptor = std::string(kTempMark) + "N-XXXXXX>";
  const std::string home_descriptor = session_->Home().string() + ">";
  int renames = 0;
  for (std::size_t i = 0; i < trace.calls.size(); ++i) {
    const Call& rename = trace.calls[i];
    if (!rename.name.starts_with("rename") || rename.text.find(kTempMark) == std::string::npos)
      continue;
    ++renames;
    SCOPED_TRACE(rename.text);
    int writes = 0;
    bool synced = false;
    for (std::size_t j = 0; j < i; ++j) {
      const Call& call = trace.calls[j];
      if (call.text.find(temp_descriptor) == std::string::npos) continue;
      if (call.name.find("write") != std::string::npos) {
        ++writes;
        synced = false;
      }
      if (call.name == "fsync" || call.name == "fdatasync") synced = true;
    }
    EXPECT_GT(writes, 0) << "no content written before the rename";
    EXPECT_TRUE(synced) << "the content was not synced before its rename";
    const auto directory_sync = std::find_if(
        trace.calls.begin() + static_cast<long>(i) + 1, trace.calls.end(), [&](const Call& call) {
          return call.name == "fsync" && call.text.find(home_descriptor) != std::string::npos;
        });
    EXPECT_TRUE(directory_sync != trace.calls.end()) << "the directory was not synced after it";
  }
  EXPECT_GT(renames, 0);
}

const Step kGreeting{{"Press Enter to Continue"}, true, [](TmuxSession& s) { s.Key("Enter"); }};

INSTANTIATE_TEST_SUITE_P(
    WritingRuns, FaultsEndToEnd,
    testing::Values(
        // The probe creates the file, finds it empty, deletes it and probes
        // again; the initialisation writes today's due dates, and the
        // both-dates command writes them once more.
        WritingRun{.name = "FirstRun",
                   .word = "H",
                   .old = std::nullopt,
                   .steps = {kGreeting},
                   .expected = kBackup + kDefrag,
                   .passed_through = {""}},
        // Started in a subdirectory over the home directory's file: the probe
        // there creates an empty file and deletes it again, then the command
        // works on the file at home.
        WritingRun{.name = "BothFromASubdirectory",
                   .word = "2",
                   .working_directory = "sub",
                   .old = kOldContent,
                   .expected = kBackup + kDefrag + kMom + kBob},
        WritingRun{.name = "Backup",
                   .word = "B",
                   .old = kOldContent,
                   .expected = kBackup + kOldHeader.substr(3) + kMom + kBob},
        WritingRun{.name = "Defrag",
                   .word = "D",
                   .old = kOldContent,
                   .expected = kOldHeader.substr(0, 3) + kDefrag + kMom + kBob},
        WritingRun{.name = "Both",
                   .word = "2",
                   .old = kOldContent,
                   .expected = kBackup + kDefrag + kMom + kBob},
        WritingRun{.name = "AddAlarm",
                   .word = "A",
                   .old = kOldContent,
                   .steps = {{{"Required Format - xx/xx/xx"},
                              true,
                              [](TmuxSession& s) { s.TypeLine("12/25/95"); }},
                             {{"Input Message Associated with Alarm"},
                              true,
                              [](TmuxSession& s) { s.TypeLine("Mom's Birthday"); }}},
                   .expected = kOldContent + Record(12, 25, 95, "Mom's Birthday")},
        WritingRun{
            .name = "Erase",
            .word = "E",
            .old = kOldContent,
            .steps = {{{"Mom", kReviewPrompt}, false, [](TmuxSession& s) { s.Type("E"); }},
                      {{"Call Bob", kReviewPrompt}, false, [](TmuxSession& s) { s.Type("x"); }}},
            .expected = kOldHeader + kBob}),
    [](const testing::TestParamInfo<WritingRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
