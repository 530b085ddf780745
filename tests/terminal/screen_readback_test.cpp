/*
 * Checks how a host terminal's screen becomes the model's 25 by 80 image, whichever way it was
 * read. Text captured from tmux, a hardcopy dump or the bytes of /dev/vcsa is parsed into a
 * HostScreen, with 1-based cursor positions and lines already turned into one code per cell.
 * CutModelView then picks the rows around the cursor and returns them with top_row, the host row
 * that the image's first row came from. The parsers return no value for input they refuse, so the
 * tests assert on the optional before cutting a view. The last test covers finding a cursor report
 * among typed bytes.
 */
#include "terminal/screen_readback.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

// Takes a 1-based row. Trailing blanks are dropped, so padding and printed blanks compare alike: a
// prompt "C:\> " reads back as "C:\>", and an untouched row as "".
std::string RowText(const ScreenImage& image, int row) {
  const auto& cells = image.cells[row - 1];
  std::string text(cells.begin(), cells.end());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A pane of `rows` rows whose row n reads "row n", as capture-pane prints it.
std::string TmuxOutput(int cursor_x, int cursor_y, int columns, int rows) {
  // The header holds five numbers: cursor x and y, both 0-based, then columns, rows and a closing
  // 0. With only four the parser refuses the capture.
  std::string output = std::to_string(cursor_x) + ' ' + std::to_string(cursor_y) + ' ' +
                       std::to_string(columns) + ' ' + std::to_string(rows) + " 0\n";
  for (int row = 1; row <= rows; ++row) output += "row " + std::to_string(row) + '\n';
  return output;
}

// Captured from tmux 3.3a in an 80x25 pane after `echo héllo 漢字x ☺`.
const char kCapturedPane[] =
    "5 3 80 25 0\n"
    "bash-5.2# PS1='C:\\> '\n"
    "C:\\> echo h\xc3\xa9llo \xe6\xbc\xa2\xe5\xad\x97x \xe2\x98\xba\n"
    "h\xc3\xa9llo \xe6\xbc\xa2\xe5\xad\x97x \xe2\x98\xba\n"
    "C:\\> \n"
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";

TEST(TmuxCaptureTest, CapturedPaneGivesCellsAndCursor) {
  const std::optional<HostScreen> host = ParseTmuxCapture(kCapturedPane);
  ASSERT_TRUE(host);
  const ModelView view = CutModelView(*host);
  EXPECT_EQ(view.top_row, 1);
  EXPECT_EQ(RowText(view.image, 1), "bash-5.2# PS1='C:\\> '");
  // é has a code; the two wide Han characters fill two cells each.
  EXPECT_EQ(RowText(view.image, 3), "h\x82llo ????x \x01");
  EXPECT_EQ(RowText(view.image, 4), "C:\\>");
  // The header's 0-based "5 3" becomes column 6, row 4.
  EXPECT_EQ(view.image.cursor_row, 4);
  EXPECT_EQ(view.image.cursor_column, 6);
  // Short rows and rows never printed are padded with blanks.
  EXPECT_EQ(view.image.cells[2][79], ' ');
  EXPECT_EQ(RowText(view.image, 25), "");
}

TEST(TmuxCaptureTest, TheRowsAroundTheCursorAreTaken) {
  struct Case {
    const char* name;
    int cursor_y;  // 0-based, as tmux gives it
    int pane_rows;
    int top_row;
    int cursor_row;
  };
  // The expected values put the cursor on model row 24, with the top row held between 1 and
  // pane_rows - 24. In 40 rows, cursor_y 30 is host row 31, so the top is 31 - 23 = 8. On host row
  // 40 that would give 17, but the limit is 16, so the cursor lands on row 25 instead.
  const Case cases[] = {
      {"25 rows, cursor mid-screen", 9, 25, 1, 10},
      {"25 rows, cursor on the bottom row", 24, 25, 1, 25},
      {"taller pane, cursor mid-screen", 30, 40, 8, 24},
      {"taller pane, cursor near the top", 3, 40, 1, 4},
      {"taller pane, cursor on the bottom row", 39, 40, 16, 25},
      {"taller pane, cursor one above the bottom", 38, 40, 16, 24},
      {"shorter pane, cursor on the bottom row", 23, 24, 1, 24},
  };
  for (const Case& c : cases) {
    const std::optional<HostScreen> host =
        ParseTmuxCapture(TmuxOutput(0, c.cursor_y, 80, c.pane_rows));
    ASSERT_TRUE(host) << c.name;
    const ModelView view = CutModelView(*host);
    EXPECT_EQ(view.top_row, c.top_row) << c.name;
    EXPECT_EQ(view.image.cursor_row, c.cursor_row) << c.name;
    EXPECT_EQ(RowText(view.image, 1), "row " + std::to_string(c.top_row)) << c.name;
    // The host row that falls on model row 25. In the 24-row pane this is 25, one past its end, so
    // the model's last row must be blank.
    const int last_host_row = c.top_row + kRows - 1;
    EXPECT_EQ(RowText(view.image, 25),
              last_host_row <= c.pane_rows ? "row " + std::to_string(last_host_row) : "")
        << c.name;
  }
}

TEST(TmuxCaptureTest, WidePaneKeepsTheFirst80Columns) {
  // The line is 81 characters long: "b" stands in column 80 and "c" is cut off. The cursor at x
  // 100 would be column 101 and is held at 80, inside the model.
  std::string output = "100 0 120 25 0\n" + std::string(79, 'a') + "bc\n";
  const std::optional<HostScreen> host = ParseTmuxCapture(output);
  ASSERT_TRUE(host);
  const ModelView view = CutModelView(*host);
  EXPECT_EQ(RowText(view.image, 1), std::string(79, 'a') + "b");
  EXPECT_EQ(view.image.cursor_column, 80);
}

TEST(TmuxCaptureTest, OutputWithoutTheHeaderIsRefused) {
  EXPECT_FALSE(ParseTmuxCapture(""));
  EXPECT_FALSE(ParseTmuxCapture("no server running on /tmp/tmux-0/default\n"));
  EXPECT_FALSE(ParseTmuxCapture("0 0 0 0 0\n"));
  EXPECT_FALSE(ParseTmuxCapture("0 0 80 25\nrow\n"));
  EXPECT_FALSE(ParseTmuxCapture("0 x 80 25 0\nrow\n"));
}

// Numbers a host could not mean: a cursor off its screen, one past the
// largest int, a size beyond any window.
TEST(TmuxCaptureTest, NumbersOutOfRangeAreRefused) {
  // A 0-based cursor must be less than the size, so 80 of 80 columns and 25 of 25 rows are
  // refused, while 79 and 24 below are taken. The largest int would also overflow when 1 is added
  // to make it 1-based.
  for (const char* header :
       {"2147483647 0 80 25 0", "0 2147483647 80 25 0", "-1 0 80 25 0", "0 25 80 25 0",
        "80 0 80 25 0", "0 0 2147483647 25 0", "0 0 80 99999999999 0"}) {
    EXPECT_FALSE(ParseTmuxCapture(std::string(header) + "\nC:\\>\n")) << header;
  }
  EXPECT_TRUE(ParseTmuxCapture("79 24 80 25 0\nC:\\>\n"));
}

TEST(CellsFromUtf8Test, EachCharacterTakesItsColumns) {
  struct Case {
    const char* name;
    std::string line;
    std::string cells;
  };
  const Case cases[] = {
      {"box drawing", "\xe2\x94\x82\xe2\x96\x88", "\xb3\xdb"},
      {"combining accent rides on its letter", "e\xcc\x81x", "ex"},
      {"no glyph", "\xe2\x82\xac", "?"},
      {"wide emoji", "\xf0\x9f\x98\x80!",
       "??"
       "!"},
      {"invalid byte", "a\xffz", "a?z"},
      {"controls amid plain text",
       "C:\\> a\tb\x7f"
       "c",
       "C:\\> a?b?c"},
      {"cut at the end", "a\xe2\x94", "a?"},
  };
  for (const Case& c : cases) EXPECT_EQ(CellsFromUtf8(c.line), c.cells) << c.name;
}

// The system's own widths, where it has them, stand in for the table's.
TEST(CellsFromUtf8Test, WidthsComeFromTheWidthGiven) {
  const ColumnWidthOf all_wide = [](char32_t) { return 2; };
  EXPECT_EQ(CellsFromUtf8("\xe2\x82\xac\xe2\x94\x82!", all_wide), "??\xb3!");
  EXPECT_EQ(ParseTmuxCapture("0 0 80 25 0\n\xe2\x82\xac\n", all_wide)->lines.front(), "??");
}

TEST(ScreenHardcopyTest, RowsAreLatin1AsCodes) {
  // Both "\r\n" and "\n" end a row, an empty row is kept so that later rows don't move up, and a
  // trailing blank stays in its line.
  EXPECT_EQ(ParseScreenHardcopy("C:\\> echo h\xe9llo\r\nh\xe9llo\n\nC:\\> \n"),
            (std::vector<std::string>{"C:\\> echo h\x82llo", "h\x82llo", "", "C:\\> "}));
  EXPECT_EQ(ParseScreenHardcopy("\xa4\n"), std::vector<std::string>{"?"}) << "no cell for it";
}

// The cursor report of a 30-row window with the cursor on its bottom row.
TEST(ScreenHardcopyTest, BottomRowOfATallerWindow) {
  std::string hardcopy;
  for (int row = 1; row <= 30; ++row) hardcopy += "row " + std::to_string(row) + '\n';
  // The hardcopy holds only text, so the size and the 1-based cursor are filled in separately. The
  // top row is 30 - 25 + 1 = 6, which puts host row 29 on model row 24.
  const HostScreen host{.rows = 30,
                        .columns = 80,
                        .cursor_row = 30,
                        .cursor_column = 1,
                        .lines = ParseScreenHardcopy(hardcopy)};
  const ModelView view = CutModelView(host);
  EXPECT_EQ(view.top_row, 6);
  EXPECT_EQ(view.image.cursor_row, 25);
  EXPECT_EQ(RowText(view.image, 24), "row 29");
}

// A /dev/vcsa image whose cells are blanks in the normal colours (attribute
// 7), each cell a 16-bit value in the given byte order.
struct VcsaImage {
  VcsaImage(int rows, int columns, int x, int y, std::endian order = std::endian::native)
      : columns(columns), order(order) {
    // Four single bytes come first: rows, columns, then the 0-based cursor x and y. Each value
    // must fit in one byte.
    bytes = {static_cast<char>(rows), static_cast<char>(columns), static_cast<char>(x),
             static_cast<char>(y)};
    for (int i = 0; i < rows * columns; ++i)
      bytes += order == std::endian::little ? " \x07" : "\x07 ";
  }

  void Put(int row, int column, unsigned char code) {
    // Skips the 4 header bytes and 2 bytes for each earlier cell. In 90 columns, row 29, column 81
    // is at 4 + 2 * (28 * 90 + 80) = 5204.
    const std::size_t cell = 4 + 2 * ((row - 1) * columns + (column - 1));
    // The code is the low byte of the 16-bit cell: first in little-endian order, second in
    // big-endian. The attribute in the other byte is left as it was.
    bytes[cell + (order == std::endian::little ? 0 : 1)] = static_cast<char>(code);
  }

  int columns;
  std::endian order;
  std::string bytes;
};

TEST(VcsaTest, CellsAreCodePageCodesAroundTheCursorInEitherByteOrder) {
  for (const std::endian order : {std::endian::little, std::endian::big}) {
    SCOPED_TRACE(order == std::endian::little ? "little-endian" : "big-endian");
    VcsaImage vcsa(30, 90, 4, 29, order);  // cursor on the bottom row
    vcsa.Put(29, 1, 0xDB);
    vcsa.Put(29, 2, 27);
    // Column 81 lies beyond the model, so "Z" must not show up in the row text checked below.
    vcsa.Put(29, 81, 'Z');
    // With the cursor on host row 30 the model starts at host row 6, so this becomes its first
    // row.
    vcsa.Put(6, 1, 'T');
    const std::optional<HostScreen> host = ParseVcsa(vcsa.bytes, order);
    ASSERT_TRUE(host);
    const ModelView view = CutModelView(*host);
    EXPECT_EQ(view.top_row, 6);
    EXPECT_EQ(RowText(view.image, 1), "T");
    EXPECT_EQ(RowText(view.image, 24), "\xdb\x1b");
    EXPECT_EQ(view.image.cursor_row, 25);
    EXPECT_EQ(view.image.cursor_column, 5);
  }
}

// What the kernel gives this machine is read in this machine's order.
TEST(VcsaTest, TheMachinesOwnOrderIsTheDefault) {
  VcsaImage vcsa(25, 80, 8, 0);
  for (int column = 1; column <= 8; ++column) vcsa.Put(1, column, "C:\\> pel"[column - 1]);
  const std::optional<HostScreen> host = ParseVcsa(vcsa.bytes);
  ASSERT_TRUE(host);
  EXPECT_EQ(RowText(CutModelView(*host).image, 1), "C:\\> pel");
}

TEST(VcsaTest, ShortFilesGiveWhatTheyHold) {
  // Two bytes give rows and columns but no cursor, so the header is incomplete and nothing is
  // returned.
  EXPECT_FALSE(ParseVcsa("\x19\x50"));
  VcsaImage vcsa(25, 80, 0, 0);
  vcsa.Put(1, 1, 'A');
  // That is 165 bytes. The half cell is ignored, and the rows that are not there come out blank
  // instead of making the parse fail.
  vcsa.bytes.resize(4 + 2 * 80 + 1);  // the first row and half a cell
  const std::optional<HostScreen> host = ParseVcsa(vcsa.bytes);
  ASSERT_TRUE(host);
  const ModelView view = CutModelView(*host);
  EXPECT_EQ(RowText(view.image, 1), "A");
  EXPECT_EQ(RowText(view.image, 2), "");
}

TEST(CursorReportTest, FindsTheReportAmongTypedKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<CursorReport> report;
  };
  // The last two numbers are the report's byte offset and length, which mark it off from the keys
  // around it. In "ab\x1b[12;40Rcd" it starts at 2 and takes 8 bytes, from the escape to the "R".
  const Case cases[] = {
      {"alone", "\x1b[24;1R", CursorReport{24, 1, 0, 7}},
      {"after typed keys", "ab\x1b[12;40Rcd", CursorReport{12, 40, 2, 8}},
      {"after an arrow key", "\x1b[A\x1b[3;5R", CursorReport{3, 5, 3, 6}},
      {"not complete yet", "\x1b[12;4", std::nullopt},
      {"a key, not a report", "\x1b[15~", std::nullopt},
      {"row 0 is no position", "\x1b[0;1R", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CursorReport> found = FindCursorReport(c.bytes);
    ASSERT_EQ(found.has_value(), c.report.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->row, c.report->row) << c.name;
    EXPECT_EQ(found->column, c.report->column) << c.name;
    EXPECT_EQ(found->start, c.report->start) << c.name;
    EXPECT_EQ(found->length, c.report->length) << c.name;
  }
}

}  // namespace
}  // namespace terminal
