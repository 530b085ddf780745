// What a terminal pane shows of the 25x80 model. A pane of at least 25 rows
// and 80 columns holds the whole model. A smaller one shows a window that
// always holds the cursor's row and the rows just above it, so that whatever
// the program waits for is on the screen; rows wider than the pane wrap onto
// the pane's next rows, as the terminal itself wraps a long line.
#pragma once

#include <array>
#include <string>

#include "terminal/frame_writer.h"
#include "terminal/screen_image.h"

namespace terminal {

// How the model's rows lie in a smaller pane: each takes one pane row, or as
// many as its text (and the cursor on it) needs at the pane's width; the
// window starts at first_line of that layout.
struct PaneWindow {
  std::array<int, kRows> heights{};
  int first_line = 0;  // 0-based
  bool operator==(const PaneWindow&) const = default;
};

bool HoldsWholeModel(const Placement& placement);

PaneWindow LayOutWindow(const ScreenImage& image, bool pending_wrap, const Placement& placement);

// Every row of the window, from model row 1's terminal row down to the
// pane's bottom row, then the cursor move.
std::string RenderWholeWindow(const ScreenImage& image, bool pending_wrap,
                              const Placement& placement, const PaneWindow& window);

// The dirty cells of a window that stands as it did, then the cursor move.
std::string RenderWindowChanges(const Frame& frame, const Placement& placement,
                                const PaneWindow& window);

class PaneView {
 public:
  // The model as read back, and where it stands on the terminal.
  void Start(const ScreenImage& image, const Placement& placement);
  const Placement& placement() const { return placement_; }

  // Bytes that bring the terminal up to date with a frame.
  RenderedFrame Update(const Frame& frame);

  // The terminal changed behind the program's back (a stop, a resize): its
  // size now, and the next Update draws everything. The model keeps its
  // terminal row in a pane that still has room for it, as at start.
  void Refit(int rows, int columns);

  // Everything anew, from the model as last shown.
  std::string Redraw();

 private:
  Placement placement_;
  ScreenImage model_;
  bool pending_wrap_ = false;
  PaneWindow window_;
  bool redraw_ = false;
};

}  // namespace terminal
