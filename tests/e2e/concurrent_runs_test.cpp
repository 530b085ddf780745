// Many runs of the real program at once on one data file, each in its own
// window of one tmux server, their last Enter sent in one tmux command: every
// alarm entered is kept.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/alarm_records.h"
#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

constexpr int kRuns = 20;
const std::string kHeader = Bytes({12, 31, 199, 12, 31, 199});

std::string AlarmText(int run) { return "Alarm of run " + std::to_string(run); }

TEST(ConcurrentRunsTest, EveryAlarmEnteredAtOnceIsKept) {
  TmuxSession session;
  session.WriteDataFile(kHeader);
  std::vector<Window> windows;
  for (int run = 1; run <= kRuns; ++run) windows.emplace_back(session, run);

  for (Window& window : windows) {
    ASSERT_TRUE(window.WaitForText("C:\\>"));
    window.Type("pelmo A");
    window.Key("Enter");
  }
  for (Window& window : windows) {
    ASSERT_TRUE(window.WaitForText("Required Format - xx/xx/xx"));
    window.Type("12/25/95");
    window.Key("Enter");
  }
  for (int run = 1; run <= kRuns; ++run) {
    Window& window = windows[static_cast<std::size_t>(run - 1)];
    ASSERT_TRUE(window.WaitForText("Input Message Associated with Alarm"));
    window.Type(AlarmText(run));
  }
  std::vector<std::string> enters;
  for (int run = 1; run <= kRuns; ++run) {
    Window& window = windows[static_cast<std::size_t>(run - 1)];
    ASSERT_TRUE(window.WaitForText("? " + AlarmText(run)));
    if (!enters.empty()) enters.push_back(";");
    enters.insert(enters.end(), {"send-keys", "-t", window.target(), "Enter"});
  }
  session.Tmux(enters);

  for (Window& window : windows) {
    EXPECT_TRUE(window.WaitFor("the end of the run",
                               [](const PaneState& pane) { return pane.command == "bash"; }));
    for (const std::string& row : window.State().rows)
      EXPECT_EQ(row.find("PELMOVIX"), std::string::npos) << window.target() << ": " << row;
  }

  const std::optional<std::string> data = session.DataFile();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->substr(0, 6), kHeader);
  const std::multiset<std::string> kept = AlarmTexts(*data, Bytes({12, 25, 95}));
  std::size_t expected_length = kHeader.size();
  std::multiset<std::string> entered;
  for (int run = 1; run <= kRuns; ++run) {
    entered.insert(AlarmText(run));
    expected_length += Record(12, 25, 95, AlarmText(run)).size();
  }
  EXPECT_EQ(kept, entered) << kept.size() << " alarms of " << kRuns << " kept";
  EXPECT_EQ(data->size(), expected_length);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Another run holds the lock: after a moment the screen says that this one
// waits, and Ctrl+C ends the wait as at any prompt; the file is unchanged.
TEST(ConcurrentRunsTest, AWaitForAnotherRunIsShownAndCtrlCEndsIt) {
  TmuxSession session({.fake_date = "1995-12-25"});
  session.WriteDataFile(kHeader);
  // The lock file as a first write leaves it, then held for a while.
  ASSERT_TRUE(session.RunShell("pelmo B"));
  session.WriteDataFile(kHeader);
  const std::string lock = (session.Home() / "nextdate.dat.pelmo-lock").string();
  ASSERT_TRUE(session.RunShell("flock " + lock + " sleep 30 & sleep 0.2"));
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo B");
  ASSERT_TRUE(session.WaitForText("Waiting for another run of PelmO to finish")) << session.Dump();
  session.Key("C-c");
  ASSERT_TRUE(session.WaitForText("*Break*")) << session.Dump();
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.Dump();
  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kHeader);
  EXPECT_TRUE(session.RunShell("kill %1"));
}

}  // namespace
}  // namespace e2e
