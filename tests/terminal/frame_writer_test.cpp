#include "terminal/frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/code_page.h"
#include "tests/terminal/screen_image_test.h"

namespace terminal {
namespace {

class FrameWriterTest : public ScreenImageTest {
 protected:
  RenderedFrame Render(const Placement& placement, int scrolls = 0, bool pending_wrap = false) {
    return RenderFrame(Frame{&image_, scrolls, &dirty_, pending_wrap}, placement);
  }
};

TEST_F(FrameWriterTest, EachRunOfDirtyCellsStartsWithACursorMove) {
  Put(3, 5, "abc");
  Put(3, 9, "d");
  Put(25, 1, "Z");
  Cursor(3, 10);
  const RenderedFrame rendered = Render(Placement{});
  EXPECT_EQ(rendered.bytes, "\x1b[3;5Habc\x1b[3;9Hd\x1b[25;1HZ\x1b[3;10H");
  EXPECT_EQ(rendered.scroll_region_end, 0u);
}

TEST_F(FrameWriterTest, RowsStandBelowTheTopRowOfATallerTerminal) {
  Put(1, 1, "x");
  Put(25, 80, "y");
  Cursor(24, 2);
  EXPECT_EQ(Render(Placement{8, 40, 100}).bytes, "\x1b[8;1Hx\x1b[32;80Hy\x1b[31;2H");
}

TEST_F(FrameWriterTest, StoredControlCodesGoOutAsGlyphs) {
  Put(1, 1, std::string("\x1b\x0c\x07\x00\x0d\x0a\xdb", 7));
  Cursor(1, 8);
  EXPECT_EQ(Render(Placement{}).bytes, "\x1b[1;1H←♀• ♪◙█\x1b[1;8H");
}

// The region starts at the terminal's first row, so that every line that
// leaves it goes to the terminal's scrollback, above a model that stands
// lower too.
TEST_F(FrameWriterTest, WindowScrollsGoThroughAScrollRegionFromTheFirstRow) {
  struct Case {
    const char* name;
    Placement placement;
    int scrolls;
    std::string expected;
  };
  const Case cases[] = {
      {"25 rows", {1, 25, 80}, 2, "\x1b[1;24r\x1b[24;1H\n\n\x1b[r"},
      {"taller terminal", {8, 40, 80}, 1, "\x1b[1;31r\x1b[31;1H\n\x1b[r"},
      {"shorter terminal", {1, 20, 80}, 1, "\x1b[1;20r\x1b[20;1H\n\x1b[r"},
      {"more scrolls than rows",
       {1, 25, 80},
       100,
       "\x1b[1;24r\x1b[24;1H" + std::string(100, '\n') + "\x1b[r"},
  };
  for (const Case& c : cases) {
    Put(1, 1, "n");
    Cursor(1, 2);
    const RenderedFrame rendered = Render(c.placement, c.scrolls);
    const std::string cells = "\x1b[" + std::to_string(c.placement.top_row) + ";1Hn";
    ASSERT_EQ(rendered.bytes.substr(0, rendered.scroll_region_end), c.expected) << c.name;
    EXPECT_EQ(rendered.bytes.substr(rendered.scroll_region_end, cells.size()), cells) << c.name;
  }
}

// Cleared cells are erased, never written as blanks: a terminal re-wraps
// written blanks on a resize.
TEST_F(FrameWriterTest, ClearedCellsGoOutAsErases) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool cleared;
    std::string expected;
  };
  const Case cases[] = {
      {"a cleared screen with one row written", [this] { Put(4, 1, "Scheduled Alarms"); }, true,
       "\x1b[H\x1b[2J\x1b[4;1HScheduled Alarms"},
      {"cleared rows",
       [this] {
         Erase(2, 1, 80);
         Erase(3, 1, 80);
       },
       false, "\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K"},
      {"a cleared row with text on it",
       [this] {
         Erase(5, 1, 80);
         Put(5, 40, "x");
       },
       false, "\x1b[5;1H\x1b[39X\x1b[39Cx\x1b[K"},
      {"the rest of a row cleared", [this] { Erase(6, 10, 80); }, false, "\x1b[6;10H\x1b[K"},
      {"written blanks are cells like any other", [this] { Put(7, 1, "a  b "); }, false,
       "\x1b[7;1Ha  b "},
  };
  for (const Case& c : cases) {
    image_ = ScreenImage();
    dirty_ = {};
    c.change();
    Cursor(1, 1);
    Frame frame{&image_, 0, &dirty_, false};
    frame.cleared = c.cleared;
    EXPECT_EQ(RenderFrame(frame, Placement{}).bytes, c.expected + "\x1b[1;1H") << c.name;
  }
}

TEST_F(FrameWriterTest, PendingWrapShowsTheCursorInColumn80) {
  Put(5, 78, "abc");
  Cursor(5, 80);
  EXPECT_EQ(Render(Placement{}, 0, true).bytes, "\x1b[5;78Habc\x1b[5;80H");
}

TEST_F(FrameWriterTest, CellsBeyondASmallTerminalAreNotDrawn) {
  Put(20, 59, "abcd");  // columns 59 to 62 of a 60-column terminal
  Put(21, 1, "gone");   // below its last row
  Cursor(24, 70);
  EXPECT_EQ(Render(Placement{1, 20, 60}).bytes, "\x1b[20;59Hab\x1b[20;60H");
}

TEST(GlyphTextTest, CodesBecomeUtf8) {
  EXPECT_EQ(GlyphText("\x01"
                      "A\x1b\xb3"),
            "☺A←│");
}

// A row's dirty cells as they went out one cell at a time: the cells from
// a cursor move, erased ones erased in place, an erase to the end of the row
// once only erased cells follow.
std::string DirtyCellsOneByOne(int row, const CellRow& cells, const FlagRow& erased,
                               const FlagRow& dirty) {
  std::string out;
  int tail = kColumns;
  while (tail > 0 && erased[tail - 1]) --tail;
  int cursor = -1;
  for (int column = 0; column < kColumns; ++column) {
    if (!dirty[column]) continue;
    if (column != cursor)
      out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column + 1) + 'H';
    if (column >= tail) return out + "\x1b[K";
    if (erased[column]) {
      int end = column;
      while (end < tail && dirty[end] && erased[end]) ++end;
      out += "\x1b[" + std::to_string(end - column) + 'X';
      if (end < tail && dirty[end]) out += "\x1b[" + std::to_string(end - column) + 'C';
      cursor = end < tail && dirty[end] ? end : -1;
      column = end - 1;
      continue;
    }
    out += GlyphOf(cells[column]);
    cursor = column + 1;
  }
  return out;
}

// Flags are looked at eight at a time: runs of every length, starting
// anywhere, give the bytes that a look at each cell gives.
TEST(DirtyCellsTest, EightFlagsAtATimeGiveWhatEachCellGives) {
  std::uint32_t seed = 1;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % below;
  };
  for (int pattern = 0; pattern < 2000; ++pattern) {
    CellRow cells;
    FlagRow erased;
    FlagRow dirty;
    for (FlagRow* flags : {&erased, &dirty}) {
      for (int column = 0; column < kColumns;) {
        const bool flag = next(2) == 1;
        const int run = static_cast<int>(next(pattern % 2 == 0 ? 20 : 90));
        for (int end = std::min(kColumns, column + run); column < end; ++column)
          (*flags)[column] = flag;
      }
    }
    for (int column = 0; column < kColumns; ++column)
      cells[column] = erased[column]
                          ? ' '
                          : static_cast<unsigned char>(next(2) ? 'a' + next(26) : 128 + next(128));
    std::string bytes;
    AppendDirtyCells(bytes, 7, cells, erased, dirty, 0, kColumns);
    ASSERT_EQ(bytes, DirtyCellsOneByOne(7, cells, erased, dirty)) << "pattern " << pattern;
  }
}

// Rows go eight codes at a time while they are ASCII: every length around
// eight and sixteen, with the one code that is not at every place, and the
// codes next to the ASCII range, give what the glyphs give one by one.
TEST(GlyphTextTest, EightAtATimeGivesTheGlyphsOneByOne) {
  for (const char odd : {'\x00', '\x1f', '\x7f', '\x80', '\xb3', '\xff'}) {
    for (std::size_t length = 0; length <= 19; ++length) {
      for (std::size_t place = 0; place <= length; ++place) {
        std::string codes;
        for (std::size_t at = 0; at < length; ++at) codes += static_cast<char>(' ' + at * 5 % 95);
        if (place < length) codes[place] = odd;  // place == length: ASCII throughout
        std::string one_by_one;
        for (const char code : codes) one_by_one += GlyphOf(static_cast<unsigned char>(code));
        std::string appended = "before";
        AppendGlyphs(appended, codes);
        EXPECT_EQ(appended, "before" + one_by_one)
            << "length " << length << ", code " << int(static_cast<unsigned char>(odd)) << " at "
            << place;
      }
    }
  }
}

}  // namespace
}  // namespace terminal
