// The 25x80 screen as code page 437 cells, and a frame of its changes: what
// the console hands to a terminal and what is read back from one.
#pragma once

#include <array>
#include <string>

namespace terminal {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kWindowRows = 24;  // the scrolling window; row 25 never scrolls

using CellRow = std::array<unsigned char, kColumns>;
using FlagRow = std::array<bool, kColumns>;

// One row-major 25x80 screen of code page 437 codes, with a 1-based cursor.
struct ScreenImage {
  std::array<CellRow, kRows> cells{};
  // Blank cells that the program cleared: a terminal is told to erase them,
  // never to write blanks there, so that its re-wrap on a resize finds no
  // text in them. Every other cell, the shell's included, counts as written.
  std::array<FlagRow, kRows> erased{};
  int cursor_row = 1;
  int cursor_column = 1;
  // False when the terminal could not be read back: the cells are blanks
  // that stand for nothing the shell showed.
  bool cells_read = true;
  // The width of the window it was read from, and in a window wider than
  // the screen, the cells the shell left past column 80 of each row.
  int window_columns = kColumns;
  std::array<std::string, kRows> past_last_column{};

  ScreenImage() {
    for (auto& row : cells) row.fill(' ');
  }
};

// What changed on the model since the last frame: the whole screen was
// cleared (when `cleared`), the window (rows 1 to 24) scrolled up `scrolls`
// times, then the `dirty` cells got new codes. Every row that left the top
// of the window in those scrolls had been shown as it was: the model draws a
// frame before a row leaves unseen.
struct Frame {
  const ScreenImage* image = nullptr;
  int scrolls = 0;
  const std::array<FlagRow, kRows>* dirty = nullptr;
  bool cursor_in_pending_wrap = false;
  bool cleared = false;
};

}  // namespace terminal
