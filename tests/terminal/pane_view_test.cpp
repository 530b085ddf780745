#include "terminal/pane_view.h"

#include <gtest/gtest.h>

#include "tests/terminal/screen_image_test.h"

namespace terminal {
namespace {

class PaneViewTest : public ScreenImageTest {
 protected:
  Frame MakeFrame(int scrolls = 0) const { return Frame{&image_, scrolls, &dirty_, false}; }
  void ClearDirty() { dirty_ = {}; }
};

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

TEST_F(PaneViewTest, RowsTakeAsManyLinesAsTheirTextAndTheCursorNeed) {
  struct Case {
    const char* name;
    int width;
    int cursor_row, cursor_column;
    bool pending_wrap;
    int row;  // whose height is checked
    int height;
  };
  const Case cases[] = {
      {"80 columns", 80, 24, 1, false, 1, 1},
      {"an empty row", 40, 24, 1, false, 2, 1},
      {"text past the edge", 40, 24, 1, false, 1, 2},
      {"the cursor past the edge", 40, 24, 45, false, 24, 2},
      {"the cursor at the edge", 40, 24, 40, false, 24, 1},
      {"pending wrap", 40, 24, 80, true, 24, 2},
      {"10 columns", 10, 1, 35, false, 1, 8},
  };
  Put(1, 1, std::string(77, '*'));
  for (const Case& c : cases) {
    Cursor(c.cursor_row, c.cursor_column);
    EXPECT_EQ(RowHeights(image_, c.pending_wrap, c.width)[c.row - 1], c.height) << c.name;
  }
}

// After a clear the model stands at the top of the pane, which is cleared
// whole, however the model stood before.
TEST_F(PaneViewTest, AClearPutsTheModelAtTheTopOfAClearedPane) {
  struct Case {
    const char* name;
    Placement before;
    bool whole_model;
  };
  const Case cases[] = {
      {"25 rows", {1, 25, 80}, true},
      {"a taller and wider pane", {8, 40, 100}, true},
      {"a taller but narrower pane", {8, 40, 60}, false},
      {"fewer than 25 rows", {1, 12, 80}, false},
  };
  Put(1, 1, "Valid Combo Command Tails");
  Cursor(2, 1);
  for (const Case& c : cases) {
    PaneView view;
    view.Start(ScreenImage(), c.before);
    Frame frame = MakeFrame();
    frame.cleared = true;
    const RenderedFrame rendered = view.Update(frame);
    EXPECT_EQ(view.placement().top_row, 1) << c.name;
    const std::string expected =
        c.whole_model
            ? RenderFrame(frame, {1, c.before.rows, c.before.columns}).bytes
            : "\x1b[H\x1b[2J" + MoveTo(1, 1) + "Valid Combo Command Tails\x1b[K" + MoveTo(2, 1);
    EXPECT_EQ(rendered.bytes, expected) << c.name;
    view.Refit(c.before.rows + 5, c.before.columns);
    EXPECT_EQ(view.placement().top_row, 1) << c.name << ": a resize keeps it there";
  }
}

TEST_F(PaneViewTest, AWholePaneShowsFramesAsBefore) {
  Put(3, 5, "abc");
  Cursor(3, 8);
  for (const Placement& placement : {Placement{1, 25, 80}, Placement{8, 40, 100}}) {
    PaneView view;
    view.Start(ScreenImage(), placement);
    const RenderedFrame expected = RenderFrame(MakeFrame(2), placement);
    const RenderedFrame rendered = view.Update(MakeFrame(2));
    EXPECT_EQ(rendered.bytes, expected.bytes);
    EXPECT_EQ(rendered.scroll_region_end, expected.scroll_region_end);
  }
}

// In a 3-row pane that shows rows 1 to 3 as the shell left them: a changed
// line is drawn alone; a cursor that goes further down scrolls the pane a
// line at a time, each new line drawn as it comes in; one that goes back up
// draws the lines in place, from row 1 when the window can hold it.
TEST_F(PaneViewTest, ASmallPaneScrollsDownAndRedrawsUp) {
  Put(1, 1, "one");
  Put(2, 1, "two");
  Put(3, 1, "C:\\>");
  Cursor(3, 5);
  PaneView view;
  view.Start(image_, {1, 3, 80});

  ClearDirty();
  Put(3, 5, "x");
  Cursor(3, 6);
  EXPECT_EQ(view.Update(MakeFrame()).bytes, MoveTo(3, 1) + "C:\\>x\x1b[K" + MoveTo(3, 6));

  ClearDirty();
  Put(4, 1, "four");
  Put(5, 1, "five");
  Cursor(6, 1);
  EXPECT_EQ(view.Update(MakeFrame()).bytes, MoveTo(3, 1) + "\r\nfour\r\nfive\r\n" + MoveTo(3, 1));

  ClearDirty();
  Cursor(2, 1);
  EXPECT_EQ(view.Update(MakeFrame()).bytes, MoveTo(1, 1) + "one\x1b[K" + MoveTo(2, 1) +
                                                "two\x1b[K" + MoveTo(3, 1) + "C:\\>x\x1b[K" +
                                                MoveTo(2, 1));
}

// The model's scrolls take their rows' lines along: the rows that stay are
// where they were, and only the new one is drawn.
TEST_F(PaneViewTest, AModelScrollInASmallPaneDrawsOnlyTheNewLine) {
  for (int row = 1; row <= 24; ++row) Put(row, 1, "row " + std::to_string(row));
  Cursor(24, 7);
  PaneView view;
  view.Start(ScreenImage(), {1, 10, 80});
  view.Update(MakeFrame());

  // The model scrolled once: its rows moved up, and row 24 got new text.
  for (int row = 1; row <= 23; ++row) {
    image_.cells[row - 1] = image_.cells[row];
    image_.erased[row - 1] = image_.erased[row];
  }
  ClearDirty();
  Erase(24, 1, 80);
  Put(24, 1, "row 25");
  EXPECT_EQ(view.Update(MakeFrame(1)).bytes, MoveTo(10, 1) + "\r\nrow 25" + MoveTo(10, 7));
}

// Where the screen could not be read, blank lines stand for whatever the
// shell shows there, and are left alone.
TEST_F(PaneViewTest, AnUnreadScreenIsLeftAloneWhereNothingIsWritten) {
  ScreenImage unread;
  unread.cells_read = false;
  unread.cursor_row = 2;
  PaneView view;
  view.Start(unread, {1, 3, 80});
  image_.cells_read = false;
  for (auto& row : image_.erased) row.fill(true);
  Put(2, 1, "Mom");
  Cursor(3, 1);
  EXPECT_EQ(view.Update(MakeFrame()).bytes, MoveTo(2, 1) + "Mom\x1b[K" + MoveTo(3, 1));
}

TEST_F(PaneViewTest, AfterARefitTheNextFrameDrawsEverythingForTheNewSize) {
  struct Case {
    const char* name;
    Placement before;
    int rows, columns;
    int top_row;
    std::string expected;
  };
  const std::string x45(45, 'x');
  const Case cases[] = {
      {"same size", {1, 25, 80}, 25, 80, 1, ""},
      {"a shorter pane that still holds the model", {8, 40, 100}, 30, 100, 6, ""},
      {"fewer than 25 rows",
       {8, 40, 100},
       3,
       40,
       1,
       MoveTo(1, 1) + std::string(40, 'x') + MoveTo(2, 1) + "xxxxx\x1b[K" + MoveTo(3, 1) +
           "\x1b[K" + MoveTo(3, 1)},
  };
  Put(23, 1, x45);
  Cursor(24, 1);
  for (const Case& c : cases) {
    PaneView view;
    view.Start(image_, c.before);
    view.Refit(c.rows, c.columns);
    EXPECT_EQ(view.placement().top_row, c.top_row) << c.name;
    const std::string update = view.Update(MakeFrame()).bytes;
    EXPECT_EQ(view.Redraw(), update) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(update, c.expected) << c.name;
    } else {
      // A whole pane: every model row, and the rows below erased.
      EXPECT_NE(update.find(MoveTo(c.top_row + 22, 1) + x45 + "\x1b[K"), std::string::npos)
          << c.name;
      EXPECT_NE(update.find(MoveTo(c.rows, 1) + "\x1b[K"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace terminal
