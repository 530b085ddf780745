// The console's narrow window on the real terminal: read back what the shell
// showed, show the screen model, sound the bell, and hand over typed bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen_image.h"

namespace platform {

using terminal::CellRow;
using terminal::FlagRow;
using terminal::Frame;
using terminal::kColumns;
using terminal::kRows;
using terminal::kWindowRows;
using terminal::ScreenImage;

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

  // Ctrl+Z: stops the program's job as the terminal's own stop key would, and
  // returns once it is continued (the screen is then drawn again at the next
  // wait). False, and nothing done, where the job may not be stopped.
  virtual bool Suspend() { return false; }

  // Input and output are both a terminal.
  virtual bool Interactive() const = 0;
  // Output is a terminal that frames can be drawn on: not a dumb one.
  virtual bool OutputIsTerminal() const = 0;
};

}  // namespace platform
