// The 25x80 screen in windows as users have them: taller than 25 rows,
// resized after a run, and scrolled back through tmux's history.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";
constexpr const char* kDatePrompt = "Input Date for Alarm to Trigger";
constexpr const char* kDateFormat = "Required Format - xx/xx/xx";

// Backup due 2 February 1995, defrag due 17 February 1995.
const std::string kHeader = Bytes({2, 2, 95, 2, 17, 95});

// The pane's history and screen, one line per row, trailing blanks dropped.
std::vector<std::string> History(TmuxSession& session) {
  std::istringstream text(session.Tmux({"capture-pane", "-p", "-S", "-", "-t", "e2e"}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// Whether lines holds rows as consecutive lines, trailing blanks aside.
bool HoldsInOrder(const std::vector<std::string>& lines, std::vector<std::string> rows) {
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return std::search(lines.begin(), lines.end(), rows.begin(), rows.end()) != lines.end();
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A clear in a 40-row window clears all 40 rows: none of the numbers that
// seq left stays, above the screen or below it.
TEST(WindowsEndToEnd, AClearInATallWindowLeavesNoEarlierLine) {
  constexpr int kRows = 40;
  TmuxSession session({.rows = kRows});
  session.WriteDataFile(kHeader);
  ASSERT_TRUE(session.RunShell("seq 100"));
  session.TypeLine("pelmo A");
  std::vector<std::string> rows(kRows, PaddedRow(""));
  rows[0] = PaddedRow(kDatePrompt);
  rows[1] = PaddedRow(kDateFormat);
  rows[2] = PaddedRow("? ");
  ASSERT_TRUE(session.WaitFor("the date prompt on a cleared window", [&](const PaneState& pane) {
    return pane.rows == rows && pane.cursor_row == 3 && pane.cursor_column == 3;
  })) << session.Dump();
  session.TypeLine("12/25/95");
  ASSERT_TRUE(session.WaitForText("Mom's Birthday")) << session.Dump();
  session.TypeLine("Mom");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kHeader + Record(12, 25, 95, "Mom"));

  // The listing, too, starts on the window's top row and the prompt follows it.
  ASSERT_TRUE(session.RunShell("seq 100"));
  session.TypeLine("pelmo v");
  ASSERT_TRUE(RunEnds(session));
  const std::vector<std::string> listing = {
      "Next Scheduled Backup Date =  2 / 2 / 95",
      "Next Scheduled Defrag Date =  2 / 17 / 95",
      "",
      "Scheduled Alarms",
      "",
      " 12 / 25 / 95  Mom",
      "",
      "No More Alarms on Record",
      kPrompt,
  };
  const std::vector<std::string> screen = session.Screen();
  for (int row = 0; row < kRows; ++row) {
    const std::string expected = row < static_cast<int>(listing.size()) ? listing[row] : "";
    EXPECT_EQ(screen[row], PaddedRow(expected)) << "row " << row + 1 << "\n" << session.Dump();
  }
}

// 37 rows of listing on a 25-row screen: the 13 that scroll off the top are
// in tmux's history, just above the rest.
TEST(WindowsEndToEnd, ALongListingCanBeScrolledBackToItsDueDates) {
  TmuxSession session;
  std::string content = kHeader;
  std::vector<std::string> listing = {
      "Next Scheduled Backup Date =  2 / 2 / 95",
      "Next Scheduled Defrag Date =  2 / 17 / 95",
      "",
      "Scheduled Alarms",
      "",
  };
  for (int i = 1; i <= 30; ++i) {
    content += Record(1, i, 96, "Alarm " + std::to_string(i));
    listing.push_back(" 1 / " + std::to_string(i) + " / 96  Alarm " + std::to_string(i));
  }
  listing.insert(listing.end(), {"", "No More Alarms on Record", kPrompt});
  session.WriteDataFile(content);
  ASSERT_TRUE(session.RunShell("seq 5"));
  session.TypeLine("pelmo v");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.Row(1), PaddedRow(" 1 / 10 / 96  Alarm 10")) << session.Dump();
  const std::vector<std::string> history = History(session);
  EXPECT_TRUE(HoldsInOrder(history, listing)) << Join(history);
}

struct WindowSize {
  int columns, rows;
};
void PrintTo(const WindowSize& size, std::ostream* out) {
  *out << size.columns << "x" << size.rows;
}

class ListingWindowTest : public testing::TestWithParam<WindowSize> {};

// The sizes people open with: xterm's and GNU screen's 80x24, a tmux pane in
// such a terminal (80x23), a small window, a maximised one. After `clear`,
// every row of a 37-alarm listing is in the history and on the screen once,
// in order, due dates first, below the command line that tmux keeps when the
// listing clears the screen; rows wider than the window wrap as the terminal
// wraps them.
TEST_P(ListingWindowTest, EveryRowOfALongListingIsKeptOnce) {
  const WindowSize size = GetParam();
  TmuxSession session({.rows = size.rows, .columns = size.columns});
  std::string content = kHeader;
  std::vector<std::string> listing = {
      kPrompt + "pelmo V",
      "Next Scheduled Backup Date =  2 / 2 / 95",
      "Next Scheduled Defrag Date =  2 / 17 / 95",
      "",
      "Scheduled Alarms",
      "",
  };
  const std::size_t width = static_cast<std::size_t>(std::min(size.columns, kPaneColumns));
  for (int i = 1; i <= 37; ++i) {
    // Every tenth one runs past 60 columns.
    const std::string text =
        "Alarm " + std::to_string(i) + (i % 10 == 0 ? std::string(50, '=') : "");
    content += Record(1, i, 96, text);
    const std::string row = " 1 / " + std::to_string(i) + " / 96  " + text;
    for (std::size_t at = 0; at < row.size(); at += width) listing.push_back(row.substr(at, width));
  }
  listing.insert(listing.end(), {"", "No More Alarms on Record", kPrompt});
  session.WriteDataFile(content);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo V");
  ASSERT_TRUE(RunEnds(session));
  std::vector<std::string> history = History(session);
  while (!history.empty() && history.back().empty()) history.pop_back();
  for (std::string& row : listing) row.erase(row.find_last_not_of(' ') + 1);
  EXPECT_EQ(history, listing) << Join(history);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ListingWindowTest,
                         testing::Values(WindowSize{80, 24}, WindowSize{80, 23}, WindowSize{60, 20},
                                         WindowSize{200, 50}),
                         [](const testing::TestParamInfo<WindowSize>& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

// A resize makes tmux re-wrap every line; rows that were cleared hold no
// blanks for it to wrap, so nothing is pushed off the screen.
TEST(WindowsEndToEnd, TheHelpSurvivesANarrowerWindowAndBack) {
  TmuxSession session;
  session.WriteDataFile(kHeader);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo h");
  ASSERT_TRUE(RunEnds(session));
  std::vector<std::string> shown = HelpLines();
  shown.push_back(kPrompt);

  for (const int columns : {60, kPaneColumns}) {
    session.Resize(columns, kPaneRows);
    ASSERT_TRUE(session.WaitFor("the help at " + std::to_string(columns) + " columns",
                                [&](const PaneState& pane) {
                                  if (pane.rows.size() < shown.size() ||
                                      static_cast<int>(pane.rows[0].size()) != columns)
                                    return false;
                                  for (std::size_t i = 0; i < shown.size(); ++i)
                                    if (pane.rows[i] != PaddedRow(shown[i], columns)) return false;
                                  return true;
                                }))
        << session.Dump();
  }
}

}  // namespace
}  // namespace e2e
