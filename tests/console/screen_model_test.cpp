/*
 * Feeds a ScreenModel items, raw bytes and cursor moves, then reads back its rows, cells and
 * cursor. Rows 1 to 24 scroll as a window, while row 25 stays where it is. Later tests take
 * Frame(), the changes gathered since MarkShown(), and some render it to compare the exact
 * terminal bytes. Callbacks given to OnCatchUp take over the pending output themselves and call
 * MarkShown() before they return. The last test runs the same scripts through the item writers and
 * through a byte-by-byte reference, and compares the two end states.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/failure.h"
#include "terminal/frame_writer.h"
#include "tests/support/screen_by_the_rules.h"

namespace console {
namespace {

// The text comes back without trailing blanks, so a row with nothing on it compares equal to "".
std::string Row(ScreenModel& screen, int row) { return screen.RowText(row); }

TEST(ScreenModel, FitRuleMovesAnItemThatDoesNotFitToTheNextRow) {
  ScreenModel screen;
  const std::string stars(77, '*');
  screen.WriteItem(stars);
  // After 77 stars three columns are left, 78 to 80. The second item needs 77, so it moves whole
  // to row 2 instead of being split.
  EXPECT_EQ(screen.Column(), 78);
  screen.WriteItem(stars);
  EXPECT_EQ(Row(screen, 1), stars);
  EXPECT_EQ(Row(screen, 2), stars);
  EXPECT_EQ(screen.Row(), 2);
}

TEST(ScreenModel, ItemThatFitsExactlyEntersPendingWrapAndLineEndMovesOneRow) {
  ScreenModel screen;
  // Columns 78, 79 and 80 take the three characters exactly. The cursor then stays at column 80
  // with the wrap pending, and CursorRow() already names row 6. The line end uses up that pending
  // wrap, so it lands on row 6 and not on row 7.
  screen.Locate(5, 78);
  screen.WriteItem("abc");
  EXPECT_TRUE(screen.PendingWrap());
  EXPECT_EQ(screen.Column(), 80);
  EXPECT_EQ(screen.CursorRow(), 6);
  screen.LineEnd();
  EXPECT_EQ(screen.Row(), 6);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_FALSE(screen.PendingWrap());
}

TEST(ScreenModel, PendingWrapRowIsTheNextRowButNeverPast24) {
  // The next row would be 25 from row 24 and 26 from row 25; in both cases the pending cursor is
  // reported on row 24.
  for (int row : {24, 25}) {
    ScreenModel screen;
    screen.Locate(row, 80);
    screen.WriteItem("x");
    EXPECT_EQ(screen.CursorRow(), 24) << row;
  }
}

TEST(ScreenModel, LongItemFromColumnOneRunsOnOverFollowingRows) {
  ScreenModel screen;
  // An item longer than a row can fit nowhere, so it is split from column 1: 80 characters on row
  // 1 and 20 on row 2, which leaves the cursor at column 21.
  screen.WriteItem(std::string(100, 'a'));
  EXPECT_EQ(Row(screen, 1), std::string(80, 'a'));
  EXPECT_EQ(Row(screen, 2), std::string(20, 'a'));
  EXPECT_EQ(screen.Column(), 21);
}

TEST(ScreenModel, LineEndOnRow24ScrollsTheWindowButNotRow25) {
  ScreenModel screen;
  screen.Locate(1, 1);
  screen.WriteItem("top");
  screen.Locate(25, 1);
  screen.WriteItem("bottom");
  screen.Locate(24, 1);
  screen.WriteItem("text");
  // The scroll moves rows 2 to 24 up by one: "top" is lost, "text" goes from row 24 to row 23, and
  // a blank row comes in at 24 under the cursor.
  screen.LineEnd();
  EXPECT_EQ(Row(screen, 1), "");
  EXPECT_EQ(Row(screen, 23), "text");
  EXPECT_EQ(Row(screen, 24), "");
  EXPECT_EQ(Row(screen, 25), "bottom");
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Column(), 1);
}

TEST(ScreenModel, LineEndOnRow25ScrollsAndGoesToRow24) {
  ScreenModel screen;
  screen.Locate(24, 1);
  screen.WriteItem("24");
  screen.Locate(25, 1);
  screen.WriteItem("25");
  // Row 25 has no row below it, so the window scrolls in its place: "24" moves up to row 23 and
  // the cursor lands on the new row 24, not back on 25.
  screen.LineEnd();
  EXPECT_EQ(Row(screen, 23), "24");
  EXPECT_EQ(Row(screen, 25), "25");
  EXPECT_EQ(screen.Row(), 24);
}

TEST(ScreenModel, NumberNoticeShowsTwoBlanksEachSideOfTheFigure) {
  ScreenModel screen;
  // The figure brings a blank on each side of its own. Together with the blank that ends the first
  // item and the one that starts the third, this makes two on each side.
  screen.WriteItem("Backup Overdue ");
  screen.WriteItem(" 3 ");
  screen.WriteItem(" Days");
  EXPECT_EQ(Row(screen, 1), "Backup Overdue  3  Days");
}

// One run of bytes from a start position, with the cursor and row text expected after it. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ControlCase {
  const char* name;
  int start_row, start_column;
  std::string bytes;
  int row, column;
  std::string row_text;  // the text of the cursor's row afterwards
};

class ControlCodes : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlCodes, ActOnOutput) {
  const ControlCase& c = GetParam();
  ScreenModel screen;
  screen.Locate(c.start_row, c.start_column);
  screen.WriteBytes(c.bytes);
  EXPECT_EQ(screen.Row(), c.row);
  EXPECT_EQ(screen.Column(), c.column);
  // The row is the one where the cursor ended, so text left behind on an earlier row is not
  // compared: for "x\ny" from row 3 this reads row 4 and expects "y".
  EXPECT_EQ(Row(screen, screen.Row()), c.row_text);
}

// Tab columns lie eight apart: after "a" the cursor is at 2, the tab takes it to 9, and "b" leaves
// it at 10. From column 9 a tab goes on to 17. Backspace steps left and blanks the cell it
// reaches, or column 1 itself when it is already there. The arrow case goes from column 5 to 7 and
// back to 6, and from row 5 to 4 and down to 6. The literal around code 21 is split because a "b"
// straight after \x15 would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    All, ControlCodes,
    ::testing::Values(ControlCase{"bell_moves_nothing", 1, 1, "a\x07", 1, 2, "a"},
                      ControlCase{"backspace_blanks", 1, 1, "abc\x08", 1, 3, "ab"},
                      ControlCase{"backspace_in_column_one_blanks_it", 1, 1, "a\x1d\x08", 1, 1, ""},
                      ControlCase{"tab_to_column_9", 1, 1, "a\tb", 1, 10, "a       b"},
                      ControlCase{"tab_from_a_tab_column", 1, 9, "\tb", 1, 18, "                b"},
                      ControlCase{"line_feed_is_a_line_end", 3, 5, "x\ny", 4, 2, "y"},
                      ControlCase{"carriage_return_is_a_line_end", 3, 5, "x\ry", 4, 2, "y"},
                      ControlCase{"home", 7, 7, "x\x0by", 1, 2, "y"},
                      ControlCase{"code_21_writes_nothing", 1, 1,
                                  "a\x15"
                                  "b",
                                  1, 3, "ab"},
                      ControlCase{"right_left_up_down", 5, 5, "\x1c\x1c\x1d\x1e\x1f\x1f", 6, 6, ""},
                      ControlCase{"up_stops_at_row_1", 1, 3, "\x1e", 1, 3, ""},
                      ControlCase{"other_codes_are_shown", 1, 1, std::string("\x01\x1b\xff", 3), 1,
                                  4, std::string("\x01\x1b\xff", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenModel, FormFeedClearsTheWindowOnly) {
  ScreenModel screen;
  screen.Locate(3, 1);
  screen.WriteItem("three");
  screen.Locate(25, 1);
  screen.WriteItem("status");
  // Unlike Clear(), the form feed byte leaves row 25 alone, though it homes the cursor in the same
  // way.
  screen.WriteBytes("\x0c");
  EXPECT_EQ(Row(screen, 3), "");
  EXPECT_EQ(Row(screen, 25), "status");
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
}

TEST(ScreenModel, ClearBlanksAllRowsAndHomesTheCursor) {
  ScreenModel screen;
  screen.Locate(25, 10);
  screen.WriteItem("x");
  screen.Clear();
  EXPECT_EQ(Row(screen, 25), "");
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
}

TEST(ScreenModel, CellHoldingZeroReadsAsBlank) {
  ScreenModel screen;
  // The length is given because a bare "\0" would convert to an empty string and write nothing.
  // Cell() returns the stored 0, while ScreenChar() turns it into 32, a blank.
  screen.WriteBytes(std::string("\0", 1));
  EXPECT_EQ(screen.Cell(1, 1), 0);
  EXPECT_EQ(screen.ScreenChar(1, 1), 32);
}

TEST(ScreenModel, PositionsOutOfRangeFail) {
  struct Position {
    int row, column;
  };
  // Rows run from 1 to 25 and columns from 1 to 80; these are the values just outside each end.
  // Reading a cell and moving the cursor must both refuse them.
  for (Position p : {Position{26, 1}, Position{0, 1}, Position{1, 0}, Position{1, 81}}) {
    ScreenModel screen;
    EXPECT_THROW(screen.ScreenChar(p.row, p.column), Failure) << p.row << "," << p.column;
    EXPECT_THROW(screen.Locate(p.row, p.column), Failure) << p.row << "," << p.column;
  }
}

TEST(ScreenModel, CursorLeftOnRow25MovesTo24AndScrollsBeforeFirstUse) {
  platform::ScreenImage start;
  // The image's arrays count from 0 and the model's methods from 1, so cells[23][0] is row 24,
  // column 1. The scroll before first use carries it to row 23.
  start.cells[23][0] = 'C';  // the command line, typed on row 24
  start.cursor_row = 25;
  start.cursor_column = 1;
  ScreenModel screen(start);
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.ScreenChar(23, 1), 'C');
  EXPECT_EQ(screen.ScreenChar(24, 1), ' ');
}

TEST(ScreenModel, ReadingAloneShowsNothing) {
  platform::ScreenImage start;
  start.cursor_row = 25;
  ScreenModel screen(start);
  // A start on row 25 brings a scroll with it, but a read must not make that count as a change.
  // Once something is written, the scroll is reported with it, as scrolls equal to 1.
  screen.ScreenChar(1, 1);
  EXPECT_FALSE(screen.HasChanges());
  screen.WriteItem("x");
  EXPECT_TRUE(screen.HasChanges());
  EXPECT_EQ(screen.Frame().scrolls, 1);
}

TEST(ScreenModel, ScrollCarriesDirtyCellsAlong) {
  ScreenModel screen;
  // Starts from a frame with nothing pending, so the flags checked below come from the one "x".
  screen.MarkShown();
  screen.Locate(24, 1);
  screen.WriteItem("x");
  screen.LineEnd();
  const platform::Frame frame = screen.Frame();
  EXPECT_EQ(frame.scrolls, 1);
  // Dirty flags belong to the text and not to the place: the "x" written on row 24 is still to be
  // drawn, now on row 23 (index 22). The row that came in has nothing to draw.
  EXPECT_TRUE((*frame.dirty)[22][0]);
  EXPECT_FALSE((*frame.dirty)[23][0]);
}

// A clear is the terminal's to make: nothing is left to draw but what is
// written after it, and cleared cells are never drawn as blanks.
TEST(ScreenModel, ClearLeavesOnlyWhatIsWrittenAfterItToDraw) {
  ScreenModel screen;
  screen.Locate(3, 1);
  screen.WriteItem("before");
  screen.Locate(24, 1);
  // Leaves a scroll pending as well as text, so that the clear has both to drop; the frame below
  // must report 0 scrolls.
  screen.LineEnd();
  screen.Clear();
  screen.WriteItem("Scheduled Alarms");
  screen.LineEnd();
  screen.WriteItem("a  b");

  const platform::Frame frame = screen.Frame();
  EXPECT_TRUE(frame.cleared);
  EXPECT_EQ(frame.scrolls, 0);
  // Home and erase the display, then each row's text at its own position, then the cursor after
  // the "b". The two blanks inside "a  b" are sent because they were written as text.
  EXPECT_EQ(terminal::RenderFrame(frame, terminal::Placement{}).bytes,
            "\x1b[H\x1b[2J\x1b[1;1HScheduled Alarms\x1b[2;1Ha  b\x1b[2;5H");

  screen.MarkShown();
  EXPECT_FALSE(screen.Frame().cleared);
}

TEST(ScreenModel, FormFeedLeavesItsRowsToBeErased) {
  ScreenModel screen;
  screen.MarkShown();
  screen.WriteBytes("\x0c");
  const platform::Frame frame = screen.Frame();
  EXPECT_FALSE(frame.cleared);
  // Index 23, 79 is the last cell of the window. It is both dirty and erased, which tells the
  // drawing to erase it, so no run of blanks may appear in the bytes. Row 25 is not touched.
  EXPECT_TRUE((*frame.dirty)[23][79]);
  EXPECT_TRUE(frame.image->erased[23][79]);
  EXPECT_FALSE((*frame.dirty)[24][0]);
  EXPECT_EQ(terminal::RenderFrame(frame, terminal::Placement{}).bytes.find("  "),
            std::string::npos);
}

// A row that would scroll off before the terminal has shown it is drawn
// first, so nothing that leaves needs keeping; one it has shown needs nothing.
TEST(ScreenModel, TheDrawingCatchesUpBeforeAnUnseenRowLeaves) {
  ScreenModel screen;
  screen.KeepFinishedRows(false);  // drawn on a terminal
  std::vector<std::string> top_rows_drawn;
  // Runs inside LineEnd(), before the top row is lost, so the frame it takes still holds that row.
  // MarkShown() at its end makes the pending changes count as drawn.
  screen.OnCatchUp([&screen, &top_rows_drawn] {
    const platform::Frame frame = screen.Frame();
    const auto& top = frame.image->cells[0];
    std::string text(top.begin(), top.end());
    // On an all-blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    top_rows_drawn.push_back(text);
    screen.MarkShown();
  });
  screen.Clear();
  screen.WriteItem("shown");
  // Row 1 counts as shown from here on, "unseen" on row 2 does not. The first line end drops row 1
  // without a call and moves "unseen" to the top; the second would drop it, so the callback runs
  // first; the third drops a blank row and needs no call.
  screen.MarkShown();
  screen.Locate(2, 1);
  screen.WriteItem("unseen");
  screen.Locate(24, 1);
  screen.LineEnd();
  EXPECT_TRUE(top_rows_drawn.empty()) << "row 1 was shown already";
  screen.LineEnd();
  EXPECT_EQ(top_rows_drawn, std::vector<std::string>{"unseen"});
  screen.LineEnd();
  EXPECT_EQ(top_rows_drawn.size(), 1u);

  const platform::Frame frame = screen.Frame();
  // The first of the three scrolls went out with the frame drawn in the callback. The second and
  // third came after its MarkShown() and are still pending.
  EXPECT_EQ(frame.scrolls, 2);
  EXPECT_FALSE((*frame.dirty)[23][0]);  // the row that came in is as empty there
  EXPECT_TRUE(frame.image->erased[23][0]);
}

// The window's rows move as a ring: after many scrolls every row still reads
// as the rows written last, in order, and row 25 stays.
TEST(ScreenModel, RowsReadInOrderAfterManyScrolls) {
  ScreenModel screen;
  screen.Locate(25, 1);
  screen.WriteItem("bottom");
  screen.Locate(1, 1);
  // The first 23 line ends walk the cursor from row 1 to row 24, and the other 77 scroll. The
  // numbers 78 to 100 are left on rows 1 to 23, so a row holds 77 plus its own number.
  for (int i = 1; i <= 100; ++i) {
    screen.WriteItem(std::to_string(i));
    screen.LineEnd();
  }
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.RowText(row), std::to_string(77 + row));
  EXPECT_EQ(screen.RowText(24), "");
  EXPECT_EQ(screen.RowText(25), "bottom");
  const platform::Frame frame = screen.Frame();
  // The frame's image must be in screen order too, however the rows are held inside: index 22 is
  // row 23, which reads "100".
  EXPECT_EQ(frame.image->cells[22][0], '1');
  EXPECT_EQ(frame.image->cells[22][2], '0');
  EXPECT_EQ(frame.scrolls, 77);
}

// Rows for plain output are handed over in batches, never all kept.
TEST(ScreenModel, FinishedRowsAreHandedOverInBatches) {
  ScreenModel screen;
  std::size_t most_held = 0;
  // Taking the rows empties the model's store, so the size seen here is the most it held since the
  // last call.
  screen.OnCatchUp([&screen, &most_held] {
    most_held = std::max(most_held, screen.TakeFinishedRows().size());
    screen.MarkShown();
  });
  for (int i = 0; i < 1000; ++i) {
    screen.WriteItem("row");
    screen.LineEnd();
  }
  // Shows that the callback ran at all; without it the upper bound would hold for a most_held
  // still at 0.
  EXPECT_GT(most_held, 0u);
  EXPECT_LE(most_held, 256u);
  screen.KeepFinishedRows(false);
  // Drops the rows kept since the last batch, so the final check sees only whether the next line
  // end adds one.
  screen.TakeFinishedRows();
  screen.LineEnd();
  EXPECT_TRUE(screen.TakeFinishedRows().empty());
}

// Where the terminal could not be read, the blanks stand for nothing: they
// are erased like cleared ones, never written.
TEST(ScreenModel, CellsThatCouldNotBeReadCountAsNeverWritten) {
  platform::ScreenImage start;
  start.cells_read = false;
  ScreenModel screen(start);
  screen.KeepFinishedRows(false);  // drawn on a terminal
  std::string bytes;
  // Serves both as the catch-up callback and as the last draw by hand, so bytes holds the two
  // frames one after the other.
  const auto draw = [&screen, &bytes] {
    bytes += terminal::RenderFrame(screen.Frame(), terminal::Placement{}).bytes;
    screen.MarkShown();
  };
  screen.OnCatchUp(draw);
  screen.Locate(1, 40);
  screen.WriteItem("x");
  screen.Locate(24, 1);
  screen.LineEnd();
  draw();
  // The first frame is drawn when row 1 is about to leave unseen: it goes straight to column 40,
  // with no blanks for columns 1 to 39, and puts the cursor on row 24. The second limits scrolling
  // to rows 1 to 24, sends a line feed on row 24 and lifts the limit. Lifting it homes the
  // terminal's cursor, so the position is sent again.
  EXPECT_EQ(bytes, "\x1b[1;40Hx\x1b[24;1H\x1b[1;24r\x1b[24;1H\n\x1b[r\x1b[24;1H");
}

TEST(ScreenModel, LineEndsRecordTheRowsTheyLeave) {
  ScreenModel screen;
  screen.WriteItem("one");
  screen.LineEnd();
  // A line feed byte finishes a row just as LineEnd() does. Taking the rows also empties the list,
  // so a second take gives nothing.
  screen.WriteBytes("two\n");
  EXPECT_EQ(screen.TakeFinishedRows(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(screen.TakeFinishedRows().empty());
}

// Items take a fast way into the row when they are plain text that fits it,
// and a few items that fit together go in as one. Each script below goes to
// one model item by item (or items at once), and to another by the fit rule
// done by hand and then one byte at a time, its flags read back after every
// byte: both must end with the same frame, rows and bells.
struct Step {
  // kItem reads text, kItems reads items and kLocate reads row and column; the other kinds use
  // none of them. kShown calls MarkShown() in mid-script, so the dirty flags compared at the end
  // cover only what came after it.
  enum class Kind { kItem, kItems, kLocate, kLineEnd, kShown } kind = Kind::kItem;
  std::string text;
  int row = 0;
  int column = 0;
  std::vector<std::string> items = {};  // three or five
};

Step Item(std::string text) { return Step{Step::Kind::kItem, std::move(text), 0, 0}; }
Step Items(std::vector<std::string> items) {
  return Step{Step::Kind::kItems, "", 0, 0, std::move(items)};
}
Step LocateAt(int row, int column) { return Step{Step::Kind::kLocate, "", row, column}; }
const Step kLineEnd{Step::Kind::kLineEnd, "", 0, 0};
const Step kShown{Step::Kind::kShown, "", 0, 0};

// The flag changes how items are written and nothing else; cursor moves, line ends and MarkShown()
// are the same calls in both runs.
void RunScript(ScreenModel& screen, const std::vector<Step>& script, bool by_the_rules) {
  for (const Step& step : script) {
    switch (step.kind) {
      case Step::Kind::kItem:
        if (by_the_rules)
          WriteItemByTheRules(screen, step.text);
        else
          screen.WriteItem(step.text);
        break;
      case Step::Kind::kItems: {
        // WriteItems() takes the joined text and the length of each item. Any count but three goes
        // to the last branch, which reads i[0] to i[4], so a list must hold three items or five.
        const std::vector<std::string>& i = step.items;
        std::string joined;
        for (const std::string& item : i) joined += item;
        if (by_the_rules)
          for (const std::string& item : i) WriteItemByTheRules(screen, item);
        else if (i.size() == 3)
          screen.WriteItems(joined, {i[0].size(), i[1].size(), i[2].size()});
        else
          screen.WriteItems(joined,
                            {i[0].size(), i[1].size(), i[2].size(), i[3].size(), i[4].size()});
        break;
      }
      case Step::Kind::kLocate:
        screen.Locate(step.row, step.column);
        break;
      case Step::Kind::kLineEnd:
        screen.LineEnd();
        break;
      case Step::Kind::kShown:
        screen.MarkShown();
        break;
    }
  }
}

TEST(ScreenModel, PlainItemsEndAsTheRulesWriteThemByteByByte) {
  const std::vector<Step> listing_row = {Items({" 1 ", "/", " 1 ", "/", " 199 "}), Item(" "),
                                         Item("/"), Item(""), kLineEnd};
  std::vector<Step> long_listing;
  // Thirty line ends from row 1 make 23 moves down and 7 scrolls.
  for (int row = 0; row < 30; ++row)
    long_listing.insert(long_listing.end(), listing_row.begin(), listing_row.end());
  // In the case of items that do not fit together, 15 characters start at column 70, where 11
  // columns are left. The first four items take 10 of them, and " 199 " must go to the next row by
  // itself. The two lists after it end exactly at column 80.
  const struct {
    const char* name;
    std::vector<Step> script;
  } cases[] = {
      {"listing rows that scroll", long_listing},
      {"code page 437 high bytes", {Item("Caf\x82"), Item("\xb0\xb1\xb2\xdb"), Item("\xff")}},
      {"controls inside items",
       {Item("a\ab"), Item("ab\bc"), Item("\tx"), Item("x\ny"), Item("\x1c\x1d\x1e\x1fz")}},
      {"a form feed and a home", {Item("top"), kShown, Item("\x0c"), Item("new"), Item("\x0bh")}},
      {"wraps at column 80",
       {Item(std::string(79, 'a')), Item("bc"), Item(std::string(80, 'd')), Item("e"),
        Item(std::string(200, 'f')), LocateAt(3, 80), Item("g"), Item("h")}},
      {"cells apart from those written last",
       {LocateAt(1, 1), Item("abc"), LocateAt(1, 10), Item("x"), LocateAt(1, 2), Item("yy"),
        LocateAt(1, 11), Item("z"), kShown, LocateAt(1, 5), Item("q"), LocateAt(1, 1), Item("r")}},
      {"items that do not fit together",
       {LocateAt(2, 70), Items({" 12 ", "/", " 31 ", "/", " 199 "}), LocateAt(3, 79),
        Items({"", "ab", ""}), LocateAt(4, 78), Items({"a", "b", "c"})}},
      {"controls in the first eight codes of an item and in its last",
       {Item("abcdefg\x1fhijkl"), Item("abcdefghij\nk"),
        Item("\x01"
             "bcdefgh"),
        Items({"abc", "def\tghi", "jklmn"}), Item("0123456789abcde\x1b")}},
      {"items with a control or a high byte",
       {Items({"a", "b\nc", "d"}), Items({"e", "\xb3", "f"}), Items({"g", "h\bi", "\tj"})}},
      {"a row the shell left wider than the screen", {LocateAt(1, 1), Item("over")}},
      {"row 25 and the last row of the window",
       {LocateAt(25, 1), Item("bottom"), LocateAt(24, 75), Item("12345"), Item("6"), kLineEnd}},
  };
  platform::ScreenImage start;  // the shell left text past column 80, the cursor on row 25
  start.window_columns = 100;
  start.past_last_column[1] = "past";
  start.cursor_row = kRows;
  for (const auto& c : cases) {
    // Each script runs on a blank model and on one built from the image above, whose cursor on row
    // 25 brings a scroll before first use.
    for (const bool shell_row_25 : {false, true}) {
      ScreenModel fast = shell_row_25 ? ScreenModel(start) : ScreenModel();
      ScreenModel ruled = shell_row_25 ? ScreenModel(start) : ScreenModel();
      RunScript(fast, c.script, false);
      RunScript(ruled, c.script, true);
      const std::string where = std::string(c.name) + (shell_row_25 ? ", cursor on row 25" : "");
      const platform::Frame a = fast.Frame();
      const platform::Frame b = ruled.Frame();
      EXPECT_EQ(a.image->cells, b.image->cells) << where;
      EXPECT_EQ(a.image->erased, b.image->erased) << where;
      EXPECT_EQ(*a.dirty, *b.dirty) << where;
      EXPECT_EQ(a.image->cursor_row, b.image->cursor_row) << where;
      EXPECT_EQ(a.image->cursor_column, b.image->cursor_column) << where;
      EXPECT_EQ(a.cursor_in_pending_wrap, b.cursor_in_pending_wrap) << where;
      EXPECT_EQ(a.scrolls, b.scrolls) << where;
      for (int row = 1; row <= kRows; ++row)
        EXPECT_EQ(fast.CellsPastTheScreen(row), ruled.CellsPastTheScreen(row)) << where;
      // These calls hand their contents over and empty the model, so each is made once per model,
      // after the frames have been compared.
      EXPECT_EQ(fast.TakeFinishedRows(), ruled.TakeFinishedRows()) << where;
      EXPECT_EQ(fast.UnfinishedRow(), ruled.UnfinishedRow()) << where;
      EXPECT_EQ(fast.TakeBells(), ruled.TakeBells()) << where;
    }
  }
}

}  // namespace
}  // namespace console
