// The console's narrow window on the real terminal: read back what the shell
// showed, show the screen model, sound the bell, and hand over typed bytes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kWindowRows = 24;  // the scrolling window; row 25 never scrolls

// One row-major 25x80 screen of code page 437 codes, with a 1-based cursor.
struct ScreenImage {
  std::array<std::array<unsigned char, kColumns>, kRows> cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  // False when the terminal could not be read back: the cells are blanks
  // that stand for nothing the shell showed.
  bool cells_read = true;

  ScreenImage() {
    for (auto& row : cells) row.fill(' ');
  }
};

// What changed on the model since the last frame: the window (rows 1 to 24)
// scrolled up `scrolls` times first, then the `dirty` cells got new codes.
struct Frame {
  const ScreenImage* image = nullptr;
  int scrolls = 0;
  const std::array<std::array<bool, kColumns>, kRows>* dirty = nullptr;
  bool cursor_in_pending_wrap = false;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The screen as the shell left it, read before anything is written. Cells
  // that cannot be read are blanks, and cells_read says so.
  virtual ScreenImage ReadBack() = 0;

  // Whether ReadBack gives the cells the shell left, found out without
  // touching the terminal's settings.
  virtual bool CellsReadable() = 0;

  // Brings the real terminal up to date with the model.
  virtual void Show(const Frame& frame) = 0;

  // For output that is not a terminal: whole rows of text, in order.
  virtual void PrintLines(const std::vector<std::string>& rows) = 0;

  virtual void Bell() = 0;

  // Bytes typed, waiting at most timeout_ms (negative: until some arrive).
  // Empty when none came in time; nullopt at the end of input.
  virtual std::optional<std::string> Read(int timeout_ms) = 0;

  // Drops keys typed ahead.
  virtual void DiscardTypeahead() = 0;

  // Input and output are both a terminal.
  virtual bool Interactive() const = 0;
  // Output is a terminal that frames can be drawn on: not a dumb one.
  virtual bool OutputIsTerminal() const = 0;
};

}  // namespace platform
