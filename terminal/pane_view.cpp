#include "terminal/pane_view.h"

#include <algorithm>

#include "terminal/code_page.h"

namespace terminal {

namespace {

int Width(const Placement& placement) { return std::clamp(placement.columns, 1, kColumns); }

// The terminal rows from model row 1's down to the bottom.
int WindowRows(const Placement& placement) {
  return std::max(placement.rows - placement.top_row + 1, 1);
}

int ShownColumn(const ScreenImage& image, bool pending_wrap) {
  return pending_wrap ? kColumns : image.cursor_column;
}

int LineOfRow(const PaneWindow& window, int row) {
  int line = 0;
  for (int above = 1; above < row; ++above) line += window.heights[above - 1];
  return line;
}

void MoveToCursor(std::string& out, const ScreenImage& image, bool pending_wrap,
                  const Placement& placement, const PaneWindow& window) {
  const int width = Width(placement);
  const int column = ShownColumn(image, pending_wrap);
  const int line = LineOfRow(window, image.cursor_row) + (column - 1) / width;
  MoveTo(out, placement.top_row + std::clamp(line - window.first_line, 0, WindowRows(placement) - 1),
         (column - 1) % width + 1);
}

}  // namespace

bool HoldsWholeModel(const Placement& placement) {
  return WindowRows(placement) >= kRows && placement.columns >= kColumns;
}

PaneWindow LayOutWindow(const ScreenImage& image, bool pending_wrap, const Placement& placement) {
  PaneWindow window;
  const int width = Width(placement);
  for (int row = 1; row <= kRows; ++row) {
    const auto& cells = image.cells[row - 1];
    int used = kColumns;
    while (used > 0 && IsBlank(cells[used - 1])) --used;
    if (row == image.cursor_row) used = std::max(used, ShownColumn(image, pending_wrap));
    window.heights[row - 1] = std::max(1, (used + width - 1) / width);
  }
  // The cursor's row ends the window, unless the window holds every row
  // down to it; a row taller than the window shows the part with the cursor.
  const int row_start = LineOfRow(window, image.cursor_row);
  const int cursor_line = row_start + (ShownColumn(image, pending_wrap) - 1) / width;
  const int row_end = row_start + window.heights[image.cursor_row - 1] - 1;
  window.first_line = std::min(cursor_line, std::max(0, row_end - WindowRows(placement) + 1));
  return window;
}

std::string RenderWholeWindow(const ScreenImage& image, bool pending_wrap,
                              const Placement& placement, const PaneWindow& window) {
  std::string out;
  const int width = Width(placement);
  int row = 1;
  int line = 0;  // the first line of row
  while (row <= kRows && line + window.heights[row - 1] <= window.first_line)
    line += window.heights[row++ - 1];
  int piece = window.first_line - line;
  for (int at = 0; at < WindowRows(placement); ++at) {
    MoveTo(out, placement.top_row + at, 1);
    if (row > kRows) {
      out += "\x1b[K";
      continue;
    }
    const int from = piece * width;
    AppendRowText(out, image.cells[row - 1], image.erased[row - 1], from,
                  std::min(kColumns, from + width), placement.columns);
    if (++piece == window.heights[row - 1]) {
      piece = 0;
      ++row;
    }
  }
  MoveToCursor(out, image, pending_wrap, placement, window);
  return out;
}

std::string RenderWindowChanges(const Frame& frame, const Placement& placement,
                                const PaneWindow& window) {
  std::string out;
  if (frame.image == nullptr) return out;
  const int width = Width(placement);
  const int rows = WindowRows(placement);
  int line = 0;
  for (int row = 1; frame.dirty != nullptr && row <= kRows; line += window.heights[row++ - 1]) {
    // Each piece starts with a move: running on past the pane's edge could
    // scroll it.
    for (int piece = 0; piece < window.heights[row - 1]; ++piece) {
      const int at = line + piece - window.first_line;
      const int from = piece * width;
      if (at < 0 || at >= rows || from >= kColumns) continue;
      AppendDirtyCells(out, placement.top_row + at, frame.image->cells[row - 1],
                       frame.image->erased[row - 1], (*frame.dirty)[row - 1], from,
                       std::min(kColumns, from + width));
    }
  }
  MoveToCursor(out, *frame.image, frame.cursor_in_pending_wrap, placement, window);
  return out;
}

void PaneView::Start(const ScreenImage& image, const Placement& placement) {
  placement_ = placement;
  model_ = image;
  pending_wrap_ = false;
  window_ = LayOutWindow(model_, pending_wrap_, placement_);
  redraw_ = false;
}

RenderedFrame PaneView::Update(const Frame& frame) {
  if (frame.image == nullptr) return {};
  model_ = *frame.image;
  pending_wrap_ = frame.cursor_in_pending_wrap;
  // A clear clears the whole pane, and the model then stands at its top.
  if (frame.cleared) placement_.top_row = 1;
  if (redraw_) return {Redraw(), 0};
  if (HoldsWholeModel(placement_)) return RenderFrame(frame, placement_);
  const PaneWindow window = LayOutWindow(model_, pending_wrap_, placement_);
  // A clear, a scroll or a window that moved or relaid its rows: every row
  // again.
  const bool stands = !frame.cleared && frame.scrolls == 0 && window == window_;
  window_ = window;
  if (stands) return {RenderWindowChanges(frame, placement_, window), 0};
  return {RenderWholeWindow(model_, pending_wrap_, placement_, window), 0};
}

void PaneView::Refit(int rows, int columns) {
  placement_.rows = rows;
  placement_.columns = columns;
  placement_.top_row = rows < kRows ? 1 : std::clamp(placement_.top_row, 1, rows - kRows + 1);
  redraw_ = true;
}

std::string PaneView::Redraw() {
  redraw_ = false;
  window_ = LayOutWindow(model_, pending_wrap_, placement_);
  return RenderWholeWindow(model_, pending_wrap_, placement_, window_);
}

}  // namespace terminal
