// The bytes that bring a real terminal up to date with a frame of the screen
// model. Every cell goes out as its UTF-8 glyph; no stored byte is ever sent
// as it is, so a stored 7 or 27 cannot act on the terminal. Cells the model
// cleared go out as erases, never as blanks: a terminal that re-wraps its
// lines on a resize then finds nothing in them to wrap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/screen_image.h"

namespace terminal {

// Where the model's 25 rows stand on the terminal, and its size.
struct Placement {
  int top_row = 1;  // terminal row of model row 1
  int rows = kRows;
  int columns = kColumns;
};

struct RenderedFrame {
  std::string bytes;
  // The window scrolls come first and set a scroll region; it is reset again
  // once this many bytes are out.
  std::size_t scroll_region_end = 0;
};

// A clear of the whole terminal when the model was cleared. Then the window
// scrolls, inside a scroll region from the terminal's first row down to the
// window's last, so that what leaves the top goes where any terminal keeps
// its scrolled lines. Then each run of dirty cells from a
// cursor move, and the cursor move to the model's cursor. Rows and columns
// the terminal lacks are left out.
RenderedFrame RenderFrame(const Frame& frame, const Placement& placement);

// Appends the cursor move to a 1-based terminal row and column.
void MoveTo(std::string& out, int row, int column);

// A cell that shows nothing; a row's text ends at its last other cell.
bool IsBlank(unsigned char code);

// Cells [from, to) of a model row (0-based columns), from the cursor on:
// written cells as glyphs, erased ones erased in place and stepped over.
void AppendCells(std::string& out, const CellRow& cells, const FlagRow& erased, int from, int to);

// Cells [from, to) of a row as a whole terminal row, from the cursor in its
// column 1: the text up to its last cell that shows something, then an erase
// to the end of the row unless the text fills all `columns` of it.
void AppendRowText(std::string& out, const CellRow& cells, const FlagRow& erased, int from, int to,
                   int columns);

// The dirty cells among [from, to) of a model row, cell `from` standing in
// column 1 of terminal row `row`: each run from a cursor move, and one erase
// to the end of the row for dirty cells after which nothing is written.
void AppendDirtyCells(std::string& out, int row, const CellRow& cells, const FlagRow& erased,
                      const FlagRow& dirty, int from, int to);

// Cell codes as UTF-8 text.
std::string GlyphText(std::string_view codes);
void AppendGlyphs(std::string& out, std::string_view codes);
// The same at out, which has room for kLongestGlyph bytes a code; gives the
// end of what it wrote.
inline constexpr std::size_t kLongestGlyph = 3;
char* WriteGlyphs(char* out, std::string_view codes);

}  // namespace terminal
