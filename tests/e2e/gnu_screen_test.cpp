// pelmo typed in a GNU screen window (run inside the test's tmux pane, with
// tmux hidden from it): the screen is read back through screen's hardcopy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

bool HaveScreen() { return std::system("command -v screen >/dev/null 2>&1") == 0; }

// A session name of this test's own; the screen server outlives the pane.
std::string SessionName() {
  static int count = 0;
  return "pelmo-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

class GnuScreenEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveScreen()) GTEST_SKIP() << "GNU screen is not installed";
    session.WriteDataFile(Bytes({12, 1, 126, 12, 1, 126}));  // nothing due until 2026
    // Inside screen only $STY and $WINDOW tell where the program runs.
    session.TypeLine("unset TMUX TMUX_PANE; exec screen -S " + name + " bash --norc --noprofile");
    ASSERT_TRUE(session.WaitFor("screen's shell", [](const PaneState& state) {
      return state.command == "screen" && state.rows[0].starts_with("C:\\>");
    })) << session.Dump();
    session.TypeLine("clear");
    ASSERT_TRUE(session.WaitFor("a cleared window", [](const PaneState& state) {
      return state.rows[0] == PaddedRow("C:\\>") && state.rows[1] == PaddedRow("");
    })) << session.Dump();
  }

  // The session may have gone with its window already: how the quit went
  // does not matter.
  void TearDown() override {
    if (!HaveScreen()) return;
    [[maybe_unused]] const int status =
        std::system(("screen -S " + name + " -X quit >/dev/null 2>&1").c_str());
  }

  const std::string name = SessionName();
  TmuxSession session;
};

// The program gets no argument: its command is on the screen alone.
TEST_F(GnuScreenEndToEnd, ReadsTheCommandWordThroughTheHardcopy) {
  session.TypeLine("true H ; pelmo");
  ASSERT_TRUE(session.WaitForText("2 = Modify Both Defrag and Backup Date")) << session.Dump();
  EXPECT_EQ(session.Row(1), PaddedRow("Valid Combo Command Tails"));
  ASSERT_TRUE(session.WaitFor("the next prompt", [](const PaneState& state) {
    return state.rows[8] == PaddedRow("C:\\>");
  })) << session.Dump();
}

TEST_F(GnuScreenEndToEnd, CommandTypedOnTheBottomRowStillWorks) {
  session.TypeLine("for i in $(seq 30); do echo; done");
  ASSERT_TRUE(session.WaitFor("the prompt on the bottom row", [](const PaneState& state) {
    return state.rows[24] == PaddedRow("C:\\>");
  })) << session.Dump();
  session.TypeLine("pelmo V");
  ASSERT_TRUE(session.WaitForText("No Alarms on Record")) << session.Dump();
  EXPECT_EQ(session.Row(1), PaddedRow("Next Scheduled Backup Date =  12 / 1 / 126"));
}

}  // namespace
}  // namespace e2e
