// The screen model drawn into panes of the sizes people have: every row that
// leaves the screen reaches the pane's history once, in order, however small
// or large the pane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_model.h"
#include "terminal/pane_view.h"
#include "terminal/screen_readback.h"
#include "tests/support/fake_pane.h"

namespace console {
namespace {

using testing_support::FakePane;

struct PaneSize {
  int columns, rows;
};

const PaneSize kSizes[] = {{80, 25}, {80, 24},  {80, 23}, {60, 20}, {200, 50}, {120, 40},
                           {79, 30}, {100, 24}, {40, 10}, {60, 40}, {80, 5}};

std::string SizeName(const PaneSize& size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

// A run on a pane that the shell left as `shell`, the cursor on the row below
// its last line (or on that line's row when it is the bottom one): the model
// is cut from the pane as a host reads it back, and each frame is drawn as
// the console draws it, at its catch-ups and at the end.
class PaneRun {
 public:
  PaneRun(const PaneSize& size, const std::vector<std::string>& shell)
      : pane_(size.rows, size.columns) {
    pane_.Show(shell);
    terminal::HostScreen host;
    host.rows = size.rows;
    host.columns = size.columns;
    host.cursor_row = std::min(static_cast<int>(shell.size()) + 1, size.rows);
    for (const std::string& line : pane_.Screen()) host.lines.push_back(line);
    const terminal::ModelView cut = terminal::CutModelView(host);
    pane_.Write("\x1b[" + std::to_string(host.cursor_row) + ";1H");
    screen_ = ScreenModel(cut.image);
    view_.Start(cut.image, {cut.top_row, size.rows, size.columns});
    screen_.OnCatchUp([this] { Draw(); });
    screen_.KeepFinishedRows(false);
  }

  ScreenModel& screen() { return screen_; }
  // Each row as a line of its own.
  void WriteLines(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
      screen_.WriteItem(row);
      screen_.LineEnd();
    }
  }
  void Draw() {
    if (screen_.HasChanges()) {
      const std::string bytes = view_.Update(screen_.Frame()).bytes;
      wire_ += bytes.size();
      pane_.Write(bytes);
    }
    screen_.MarkShown();
  }
  const FakePane& pane() const { return pane_; }
  std::size_t wire() const { return wire_; }

 private:
  FakePane pane_;
  ScreenModel screen_;
  terminal::PaneView view_;
  std::size_t wire_ = 0;
};

// Text cut into pieces of width, an empty text into one empty piece.
std::vector<std::string> Cut(const std::string& text, std::size_t width) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  do {
    pieces.push_back(text.substr(at, width));
    at += width;
  } while (at < text.size());
  return pieces;
}

// Lines written to the model as a pane of `columns` shows them: on the
// model's rows of 80, each wrapped at the pane's width.
std::vector<std::string> Wrapped(const std::vector<std::string>& written, int columns) {
  const std::size_t width = static_cast<std::size_t>(std::min(columns, kColumns));
  std::vector<std::string> lines;
  for (const std::string& text : written)
    for (const std::string& row : Cut(text, kColumns))
      for (std::string line : Cut(row, width)) {
        line.erase(line.find_last_not_of(' ') + 1);  // as the pane's lines read
        lines.push_back(line);
      }
  return lines;
}

std::string Dump(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "|" + line + "\n";
  return text;
}

// The pane's history and screen hold expected, line for line.
testing::AssertionResult HistoryIs(const PaneRun& run, const PaneSize& size,
                                   const std::vector<std::string>& expected) {
  if (run.pane().HistoryAndScreen() == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << SizeName(size) << " pane holds\n"
                                     << Dump(run.pane().HistoryAndScreen()) << "wanted\n"
                                     << Dump(expected);
}

// The listing's rows: due dates, heading, many alarms, one that runs past
// 60 columns, the closing line.
std::vector<std::string> Listing(int alarms) {
  std::vector<std::string> rows = {"Next Scheduled Backup Date =  2 / 2 / 95",
                                   "Next Scheduled Defrag Date =  2 / 17 / 95", "",
                                   "Scheduled Alarms", ""};
  for (int i = 1; i <= alarms; ++i)
    rows.push_back(" 1 / " + std::to_string(i) + " / 96  Alarm " + std::to_string(i) +
                   (i == 7 ? " " + std::string(60, 'x') : ""));
  rows.insert(rows.end(), {"", "No More Alarms on Record"});
  return rows;
}

TEST(PaneHistory, AClearedListingReachesTheHistoryOnceInEveryPaneSize) {
  for (const PaneSize& size : kSizes) {
    PaneRun run(size, {"C:\\> pelmo V"});
    run.screen().Clear();
    const std::vector<std::string> listing = Listing(37);
    run.WriteLines(listing);
    run.Draw();
    EXPECT_TRUE(HistoryIs(run, size, Wrapped(listing, size.columns)));
  }
}

// The alarm pass writes below the command line: the shell's lines go to the
// history before the alarms, as they would under any program.
TEST(PaneHistory, RowsBelowTheCommandLineFollowTheShellsLines) {
  for (const PaneSize& size : kSizes) {
    std::vector<std::string> shell;
    for (int i = 1; i <= std::min(size.rows, 25) - 1; ++i)
      shell.push_back("$ seq " + std::to_string(i));
    shell.back() = "C:\\> pelmo";
    PaneRun run(size, shell);
    std::vector<std::string> rows;
    for (int i = 1; i <= 40; ++i) rows.push_back("Alarm " + std::to_string(i));
    run.WriteLines(rows);
    run.Draw();
    std::vector<std::string> expected = shell;
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_TRUE(HistoryIs(run, size, expected));
  }
}

// The overdue screen writes over rows it wrote before, then scrolls them off
// with the alarms: the history holds each row once, as it was when it left.
TEST(PaneHistory, TheOverdueScreenLeavesItsRowsAsTheyWereLast) {
  for (const PaneSize& size : kSizes) {
    PaneRun run(size, {"C:\\> pelmo"});
    ScreenModel& screen = run.screen();
    screen.Clear();
    for (int row = 1; row <= 24; ++row) screen.WriteItem(std::string(77, '*'));
    screen.Locate(11, 25);
    screen.WriteItem("Backup Overdue  3  Days");
    screen.LineEnd();
    screen.Locate(24, 1);
    screen.WriteItem("Press any Key to Continue");
    screen.LineEnd();
    run.Draw();  // the wait for the key
    std::vector<std::string> rows(24, std::string(77, '*'));
    rows[10].replace(24, 23, "Backup Overdue  3  Days");
    rows[23].replace(0, 25, "Press any Key to Continue");
    for (int i = 1; i <= 30; ++i) {
      const std::string alarm = "Alarm " + std::to_string(i);
      screen.WriteItem(alarm);
      screen.LineEnd();
      rows.push_back(alarm);
    }
    run.Draw();
    EXPECT_TRUE(HistoryIs(run, size, Wrapped(rows, size.columns)));
  }
}

// A screen drawn a row at a time, as at each wait of a prompt, and a screen
// drawn once at the end give the same history.
TEST(PaneHistory, DrawingAtEveryRowGivesTheSameHistory) {
  for (const PaneSize& size : kSizes) {
    PaneRun run(size, {"C:\\> pelmo V"});
    run.screen().Clear();
    const std::vector<std::string> listing = Listing(30);
    for (const std::string& row : listing) {
      run.screen().WriteItem(row);
      run.Draw();
      run.screen().LineEnd();
      run.Draw();
    }
    EXPECT_TRUE(HistoryIs(run, size, Wrapped(listing, size.columns)));
  }
}

// What goes on the wire is the text and little more: no row is drawn twice.
TEST(PaneHistory, EachRowGoesOutOnce) {
  for (const PaneSize& size : {PaneSize{80, 25}, PaneSize{80, 23}, PaneSize{200, 50}}) {
    PaneRun run(size, {"C:\\> pelmo V"});
    run.screen().Clear();
    std::size_t text = 0;
    for (int i = 1; i <= 1000; ++i) {
      const std::string row = " 1 / 5 / 96  Alarm number " + std::to_string(i);
      text += row.size();
      run.screen().WriteItem(row);
      run.screen().LineEnd();
    }
    run.Draw();
    EXPECT_LT(run.wire(), text + 1000 * 12) << SizeName(size);
  }
}

}  // namespace
}  // namespace console
