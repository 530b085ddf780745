// What a terminal pane shows of the 25x80 model. A pane of at least 25 rows
// and 80 columns holds the whole model. A smaller one shows a window that
// always holds the cursor's row and the rows just above it, so that whatever
// the program waits for is on the screen; rows wider than the pane wrap onto
// the pane's next rows, as the terminal itself wraps a long line.
//
// In a smaller pane the model's rows are laid out one after the other as the
// pane's lines. When the window moves down, the pane scrolls, as it would
// under a program that writes line after line: the lines that leave its top
// go to the terminal's history, once each and in order, and only lines that
// changed are drawn.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "terminal/frame_writer.h"
#include "terminal/screen_image.h"

namespace terminal {

bool HoldsWholeModel(const Placement& placement);

// How many pane lines each model row takes at the pane's width: its text,
// and the cursor when it stands on the row.
std::array<int, kRows> RowHeights(const ScreenImage& image, bool pending_wrap, int width);

class PaneView {
 public:
  // The model as read back, and where it stands on the terminal. Nothing is
  // laid out until a frame is drawn.
  void Start(const ScreenImage& image, const Placement& placement);
  // Only where the pane stands, for a view that has not started: its model
  // is still the blank one it was made with.
  void Place(const Placement& placement) { placement_ = placement; }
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
  // A pane line as drawn: its cells up to the last one that shows
  // something, and which of them are erased.
  struct Line {
    std::string cells;
    std::string erased;
    bool operator==(const Line&) const = default;
  };
  // What the program knows of a pane line: nothing (the shell's, never
  // drawn), that it must be drawn again, or what it shows.
  struct Shown {
    enum class State { kUnknown, kStale, kKnown } state = State::kUnknown;
    Line line;
  };
  // Where a pane line's content comes from: a piece of a row of the model
  // now, of the model as last shown, or nothing (a blank line).
  struct Piece {
    const CellRow* cells = nullptr;
    const FlagRow* erased = nullptr;
    int from = 0;
    int to = 0;
  };
  struct Layout {
    std::array<int, kRows> heights{};
    int first_line = 0;  // the pane line of model row 1, 0-based; may be above the pane
  };

  std::string RenderSmall(const ScreenImage& image, bool pending_wrap, int scrolls, bool cleared,
                          bool redraw);
  std::string RenderWhole(const ScreenImage& image, bool pending_wrap) const;
  std::optional<Piece> PieceAt(int line, const ScreenImage& image, const Layout& layout,
                               int scrolls) const;
  static Line LineOf(const Piece& piece);
  void Draw(std::string& out, int pane_row, const std::optional<Piece>& piece, Shown& shown,
            bool redraw) const;
  static Shown DrawNewLine(std::string& out, const std::optional<Piece>& piece);
  Shown& ShownAt(int line) { return shown_[static_cast<std::size_t>(line)]; }
  void RestartLayout();
  int Width() const;

  Placement placement_;
  ScreenImage model_;  // as last shown
  bool pending_wrap_ = false;
  bool redraw_ = false;
  // The smaller pane's lines as drawn, and the layout of model_ on them.
  std::vector<Shown> shown_;
  std::optional<Layout> layout_;
};

}  // namespace terminal
