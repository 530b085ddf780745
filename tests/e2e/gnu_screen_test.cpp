// pelmo typed in a GNU screen window (run inside the test's tmux pane, with
// tmux hidden from it): the screen is read back through screen's hardcopy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
  explicit GnuScreenEndToEnd(int rows = kPaneRows) : session({.rows = rows}) {}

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

  // The window's scrollback and screen, as `hardcopy -h` writes them, one
  // line each, trailing blanks dropped.
  std::vector<std::string> Scrollback() {
    const std::filesystem::path file = session.Home() / "hardcopy";
    EXPECT_EQ(std::system(("screen -S " + name + " -X hardcopy -h " + file.string()).c_str()), 0);
    std::optional<std::string> text;
    // The server writes the file after its client has returned.
    session.WaitFor("the hardcopy", [&](const PaneState&) {
      text = ReadWholeFile(file);
      return text && !text->empty();
    });
    std::vector<std::string> lines;
    std::istringstream in(text.value_or(""));
    for (std::string line; std::getline(in, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  const std::string name = SessionName();
  TmuxSession session;
};

// A detached screen, or one in an xterm, is 80x24.
class GnuScreen24RowsEndToEnd : public GnuScreenEndToEnd {
 protected:
  GnuScreen24RowsEndToEnd() : GnuScreenEndToEnd(24) {}
};

// The rows of a long listing reach the window's scrollback once each, in
// order, the due dates first.
TEST_F(GnuScreen24RowsEndToEnd, ALongListingIsKeptInTheScrollback) {
  std::string content = Bytes({2, 2, 95, 2, 17, 95});
  std::vector<std::string> listing = {"Next Scheduled Backup Date =  2 / 2 / 95",
                                      "Next Scheduled Defrag Date =  2 / 17 / 95", "",
                                      "Scheduled Alarms", ""};
  for (int i = 1; i <= 37; ++i) {
    content += Record(1, i, 96, "Alarm " + std::to_string(i));
    listing.push_back(" 1 / " + std::to_string(i) + " / 96  Alarm " + std::to_string(i));
  }
  listing.insert(listing.end(), {"", "No More Alarms on Record", "C:\\>"});
  session.WriteDataFile(content);
  session.TypeLine("pelmo V");
  ASSERT_TRUE(session.WaitFor("the next prompt", [](const PaneState& state) {
    return state.rows[22] == PaddedRow("No More Alarms on Record") &&
           state.rows[23] == PaddedRow("C:\\>");
  })) << session.Dump();
  std::vector<std::string> scrollback = Scrollback();
  // Whatever the clear left above the listing is the shell's.
  const auto first = std::find(scrollback.begin(), scrollback.end(), listing.front());
  ASSERT_NE(first, scrollback.end());
  scrollback.erase(scrollback.begin(), first);
  EXPECT_EQ(scrollback, listing);
}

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
