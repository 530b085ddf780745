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

TEST_F(PaneViewTest, TheWindowEndsWithTheCursorsRowAndWrapsWideRows) {
  struct Case {
    const char* name;
    Placement placement;
    int cursor_row, cursor_column;
    bool pending_wrap;
    int row;  // whose height is checked
    int height;
    int first_line;
  };
  const Case cases[] = {
      {"12 rows, cursor on row 24", {1, 12, 80}, 24, 1, false, 13, 1, 12},
      {"12 rows, cursor on row 5", {1, 12, 80}, 5, 1, false, 5, 1, 0},
      {"taller than 25 rows", {1, 40, 80}, 24, 1, false, 24, 1, 0},
      // Row 1 holds 77 stars; a 40-column pane gives it two rows.
      {"40 columns, text past the edge", {1, 12, 40}, 24, 1, false, 1, 2, 13},
      {"40 columns, the cursor past the edge", {1, 12, 40}, 24, 45, false, 24, 2, 14},
      {"40 columns, pending wrap", {1, 12, 40}, 24, 80, true, 24, 2, 14},
      {"below the top row of a tall pane", {20, 40, 40}, 24, 1, false, 1, 2, 4},
      // 10 columns: row 1 takes 8 rows, more than the pane has.
      {"a row taller than the pane", {1, 3, 10}, 1, 35, false, 1, 8, 3},
  };
  Put(1, 1, std::string(77, '*'));
  for (const Case& c : cases) {
    Cursor(c.cursor_row, c.cursor_column);
    const PaneWindow window = LayOutWindow(image_, c.pending_wrap, c.placement);
    EXPECT_EQ(window.heights[c.row - 1], c.height) << c.name;
    EXPECT_EQ(window.first_line, c.first_line) << c.name;
  }
}

TEST_F(PaneViewTest, WholeWindowRewritesEveryPaneRowFromTheFirstLine) {
  Put(1, 1, "abc");
  Put(2, 1, std::string(45, 'x'));
  Put(3, 1, "\x1b");
  Cursor(4, 1);
  const Placement placement{1, 4, 40};
  const PaneWindow window = LayOutWindow(image_, false, placement);
  ASSERT_EQ(window.first_line, 1);
  // A row that fills the width is not erased after: in its pending wrap
  // that would take its last cell.
  EXPECT_EQ(RenderWholeWindow(image_, false, placement, window),
            MoveTo(1, 1) + std::string(40, 'x') + MoveTo(2, 1) + "xxxxx\x1b[K" + MoveTo(3, 1) +
                "←\x1b[K" + MoveTo(4, 1) + "\x1b[K" + MoveTo(4, 1));
}

TEST_F(PaneViewTest, WholeModelInATallPaneKeepsTheRowsAboveAndErasesThoseBelow) {
  Put(1, 1, "top");
  Put(25, 1, "bottom");
  Cursor(24, 3);
  const Placement placement{3, 30, 100};
  const std::string bytes =
      RenderWholeWindow(image_, false, placement, LayOutWindow(image_, false, placement));
  EXPECT_TRUE(bytes.starts_with(MoveTo(3, 1) + "top\x1b[K" + MoveTo(4, 1) + "\x1b[K")) << bytes;
  EXPECT_NE(bytes.find(MoveTo(27, 1) + "bottom\x1b[K" + MoveTo(28, 1) + "\x1b[K" + MoveTo(29, 1) +
                       "\x1b[K" + MoveTo(30, 1) + "\x1b[K" + MoveTo(26, 3)),
            std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.find(MoveTo(2, 1)), std::string::npos);
}

TEST_F(PaneViewTest, ChangedCellsGoWhereTheirRowWraps) {
  Put(2, 1, std::string(45, 'x'));
  Cursor(3, 1);
  const Placement placement{1, 3, 40};
  const PaneWindow window = LayOutWindow(image_, false, placement);
  ASSERT_EQ(window.first_line, 1);  // row 1 is above the window
  ClearDirty();
  Put(1, 1, "a");
  Put(2, 39, "yyyy");
  EXPECT_EQ(RenderWindowChanges(MakeFrame(), placement, window),
            MoveTo(1, 39) + "yy" + MoveTo(2, 1) + "yy" + MoveTo(3, 1));
}

TEST_F(PaneViewTest, ClearedCellsOfAWrappedRowAreErasedPieceByPiece) {
  Put(2, 1, std::string(45, 'x'));
  Cursor(3, 1);
  const Placement placement{1, 3, 40};
  const PaneWindow window = LayOutWindow(image_, false, placement);
  ClearDirty();
  Erase(2, 39, 80);
  EXPECT_EQ(RenderWindowChanges(MakeFrame(), placement, window),
            MoveTo(1, 39) + "\x1b[K" + MoveTo(2, 1) + "\x1b[K" + MoveTo(3, 1));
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
    const Placement after{1, c.before.rows, c.before.columns};
    EXPECT_EQ(view.placement().top_row, 1) << c.name;
    const std::string expected =
        c.whole_model ? RenderFrame(frame, after).bytes
                      : RenderWholeWindow(image_, false, after, LayOutWindow(image_, false, after));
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

TEST_F(PaneViewTest, ASmallPaneDrawsEverythingOnlyWhenTheWindowMovesOrScrolls) {
  const Placement placement{1, 12, 80};
  Cursor(12, 6);
  PaneView view;
  view.Start(image_, placement);  // the shell's screen as it stands

  Put(12, 6, "ab");
  Cursor(12, 8);
  EXPECT_EQ(view.Update(MakeFrame()).bytes, MoveTo(12, 6) + "ab" + MoveTo(12, 8));

  ClearDirty();
  Put(13, 1, "c");
  Cursor(13, 2);
  const PaneWindow moved = LayOutWindow(image_, false, placement);
  EXPECT_EQ(view.Update(MakeFrame()).bytes, RenderWholeWindow(image_, false, placement, moved));

  ClearDirty();
  EXPECT_EQ(view.Update(MakeFrame(1)).bytes, RenderWholeWindow(image_, false, placement, moved));
}

TEST_F(PaneViewTest, AfterARefitTheNextFrameDrawsEverythingForTheNewSize) {
  struct Case {
    const char* name;
    Placement before;
    int rows, columns;
    Placement after;
  };
  const Case cases[] = {
      {"same size", {1, 25, 80}, 25, 80, {1, 25, 80}},
      {"a shorter pane that still holds the model", {8, 40, 100}, 30, 100, {6, 30, 100}},
      {"a taller pane", {8, 40, 100}, 50, 100, {8, 50, 100}},
      {"fewer than 25 rows", {8, 40, 100}, 12, 60, {1, 12, 60}},
  };
  Put(2, 1, "text");
  Cursor(24, 1);
  for (const Case& c : cases) {
    PaneView view;
    view.Start(image_, c.before);
    view.Refit(c.rows, c.columns);
    EXPECT_EQ(view.placement().top_row, c.after.top_row) << c.name;
    const std::string expected =
        RenderWholeWindow(image_, false, c.after, LayOutWindow(image_, false, c.after));
    EXPECT_EQ(view.Update(MakeFrame()).bytes, expected) << c.name;
    EXPECT_EQ(view.Redraw(), expected) << c.name;
  }
}

}  // namespace
}  // namespace terminal
