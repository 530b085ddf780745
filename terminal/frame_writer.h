// The bytes that bring a real terminal up to date with a frame of the screen
// model. Every cell goes out as its UTF-8 glyph; no stored byte is ever sent
// as it is, so a stored 7 or 27 cannot act on the terminal.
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

// The window scrolls inside a scroll region over the window's rows, then each
// run of dirty cells from a cursor move, then the cursor move to the model's
// cursor. Rows and columns the terminal lacks are left out.
RenderedFrame RenderFrame(const Frame& frame, const Placement& placement);

// Appends the cursor move to a 1-based terminal row and column.
void MoveTo(std::string& out, int row, int column);

// Cell codes as UTF-8 text.
std::string GlyphText(std::string_view codes);

}  // namespace terminal
