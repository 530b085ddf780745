#include "terminal/pane_view.h"

#include <algorithm>

#include "terminal/code_page.h"

namespace terminal {

namespace {

constexpr std::string_view kEraseToEndOfRow = "\x1b[K";

int ShownColumn(const ScreenImage& image, bool pending_wrap) {
  return pending_wrap ? kColumns : image.cursor_column;
}

ScreenImage ClearedImage() {
  ScreenImage image;
  for (auto& row : image.erased) row.fill(true);
  return image;
}

}  // namespace

bool HoldsWholeModel(const Placement& placement) {
  return placement.rows - placement.top_row + 1 >= kRows && placement.columns >= kColumns;
}

std::array<int, kRows> RowHeights(const ScreenImage& image, bool pending_wrap, int width) {
  std::array<int, kRows> heights{};
  for (int row = 1; row <= kRows; ++row) {
    const auto& cells = image.cells[row - 1];
    int used = kColumns;
    while (used > 0 && IsBlank(cells[used - 1])) --used;
    if (row == image.cursor_row) used = std::max(used, ShownColumn(image, pending_wrap));
    heights[row - 1] = std::max(1, (used + width - 1) / width);
  }
  return heights;
}

int PaneView::Width() const { return std::clamp(placement_.columns, 1, kColumns); }

void PaneView::Start(const ScreenImage& image, const Placement& placement) {
  placement_ = placement;
  model_ = image;
  pending_wrap_ = false;
  redraw_ = false;
  layout_.reset();
}

RenderedFrame PaneView::Update(const Frame& frame) {
  if (frame.image == nullptr) return {};
  // A clear clears the whole pane, and the model then stands at its top.
  if (frame.cleared) placement_.top_row = 1;
  RenderedFrame rendered;
  if (HoldsWholeModel(placement_)) {
    if (redraw_)
      rendered.bytes = (frame.cleared ? "\x1b[H\x1b[2J" : "") +
                       RenderWhole(*frame.image, frame.cursor_in_pending_wrap);
    else
      rendered = RenderFrame(frame, placement_);
    // Laid out anew from the model should the pane become smaller.
    layout_.reset();
  } else {
    rendered.bytes = RenderSmall(*frame.image, frame.cursor_in_pending_wrap, frame.scrolls,
                                 frame.cleared, redraw_);
  }
  model_ = *frame.image;
  pending_wrap_ = frame.cursor_in_pending_wrap;
  redraw_ = false;
  return rendered;
}

void PaneView::Refit(int rows, int columns) {
  placement_.rows = rows;
  placement_.columns = columns;
  placement_.top_row = rows < kRows ? 1 : std::clamp(placement_.top_row, 1, rows - kRows + 1);
  redraw_ = true;
  layout_.reset();
}

std::string PaneView::Redraw() {
  std::string bytes = HoldsWholeModel(placement_)
                          ? RenderWhole(model_, pending_wrap_)
                          : RenderSmall(model_, pending_wrap_, 0, false, true);
  redraw_ = false;
  return bytes;
}

// Every model row on its terminal row, the rows below it erased down to the
// pane's bottom, then the cursor.
std::string PaneView::RenderWhole(const ScreenImage& image, bool pending_wrap) const {
  std::string out;
  for (int at = placement_.top_row; at <= placement_.rows; ++at) {
    MoveTo(out, at, 1);
    const int row = at - placement_.top_row + 1;
    if (row > kRows) {
      out += kEraseToEndOfRow;
      continue;
    }
    AppendRowText(out, image.cells[row - 1], image.erased[row - 1], 0, kColumns,
                  placement_.columns);
  }
  MoveTo(out, placement_.top_row + image.cursor_row - 1, ShownColumn(image, pending_wrap));
  return out;
}

// Starts the smaller pane's bookkeeping from the model as last shown: the
// model's rows from its top row on, the shell's rows above it never drawn.
void PaneView::RestartLayout() {
  Layout layout;
  layout.heights = RowHeights(model_, pending_wrap_, Width());
  layout.first_line = placement_.top_row - 1;
  shown_.assign(static_cast<std::size_t>(std::max(placement_.rows, 1)), Shown{});
  layout_ = layout;
  for (int line = layout.first_line; line < static_cast<int>(shown_.size()); ++line) {
    Shown& shown = ShownAt(line);
    if (redraw_) {
      shown.state = Shown::State::kStale;
    } else if (model_.cells_read) {
      // What the shell left there, as read back.
      shown = Shown{Shown::State::kKnown, LineOf(*PieceAt(line, model_, layout, 0))};
    }
  }
}

// The piece of the model that a pane line shows, the line counted in the
// pane's lines as they stand before this frame: the model's rows laid out
// from layout.first_line on, and above them the rows that left the window in
// this frame's scrolls, as last shown. Nothing for a line above those.
std::optional<PaneView::Piece> PaneView::PieceAt(int line, const ScreenImage& image,
                                                 const Layout& layout, int scrolls) const {
  const int width = Width();
  const auto piece_of = [width](const ScreenImage& from, const Layout& rows, int line_in,
                                int last_row) -> Piece {
    int at = rows.first_line;
    for (int row = 1; row <= last_row; ++row) {
      const int height = rows.heights[row - 1];
      if (line_in < at + height) {
        const int start = (line_in - at) * width;
        return Piece{&from.cells[row - 1], &from.erased[row - 1], start,
                     std::min(kColumns, start + width)};
      }
      at += height;
    }
    return Piece{};  // below the rows: blank
  };
  if (line >= layout.first_line) return piece_of(image, layout, line, kRows);
  if (layout_ && line >= layout_->first_line)
    return piece_of(model_, *layout_, line, std::min(scrolls, kWindowRows));
  return std::nullopt;
}

PaneView::Line PaneView::LineOf(const Piece& piece) {
  Line line;
  if (piece.cells == nullptr) return line;
  int to = piece.to;
  while (to > piece.from && IsBlank((*piece.cells)[to - 1])) --to;
  for (int column = piece.from; column < to; ++column) {
    line.cells += static_cast<char>((*piece.cells)[column]);
    line.erased += (*piece.erased)[column] ? '1' : '0';
  }
  return line;
}

// Draws a pane line unless it shows that already. The shell's lines are
// left as they are unless the model has written something there.
void PaneView::Draw(std::string& out, int pane_row, const std::optional<Piece>& piece, Shown& shown,
                    bool redraw) const {
  if (!piece) return;
  Line line = LineOf(*piece);
  const bool stale = redraw || shown.state == Shown::State::kStale;
  if (!stale && shown.state == Shown::State::kKnown && shown.line == line) return;
  if (!stale && shown.state == Shown::State::kUnknown && line.cells.empty()) return;
  MoveTo(out, pane_row, 1);
  if (piece->cells != nullptr)
    AppendRowText(out, *piece->cells, *piece->erased, piece->from, piece->to, placement_.columns);
  else
    out += kEraseToEndOfRow;
  shown = Shown{Shown::State::kKnown, std::move(line)};
}

// A line that the pane's scroll has just brought in, blank, with the cursor
// at its start.
PaneView::Shown PaneView::DrawNewLine(std::string& out, const std::optional<Piece>& piece) {
  Shown shown{Shown::State::kKnown, piece ? LineOf(*piece) : Line{}};
  if (piece && piece->cells != nullptr)
    AppendCells(out, *piece->cells, *piece->erased, piece->from,
                piece->from + static_cast<int>(shown.line.cells.size()));
  return shown;
}

std::string PaneView::RenderSmall(const ScreenImage& image, bool pending_wrap, int scrolls,
                                  bool cleared, bool redraw) {
  std::string out;
  const int rows = std::max(placement_.rows, 1);
  const int width = Width();
  if (cleared) {
    out += "\x1b[H\x1b[2J";
    model_ = ClearedImage();
    pending_wrap_ = false;
    layout_ = Layout{};
    layout_->heights.fill(1);
    shown_.assign(static_cast<std::size_t>(rows), Shown{Shown::State::kKnown, {}});
  }
  if (!layout_) RestartLayout();

  // The rows that left the window took their lines with them: the model's
  // row 1 now stands where the first row that stayed stood.
  Layout layout;
  layout.heights = RowHeights(image, pending_wrap, width);
  layout.first_line = layout_->first_line + std::max(0, scrolls - kWindowRows);
  for (int row = 1; row <= std::min(scrolls, kWindowRows); ++row)
    layout.first_line += layout_->heights[row - 1];

  // The window ends with the cursor's row, unless it holds every row down to
  // it; a row taller than the pane shows the part with the cursor.
  const int column = ShownColumn(image, pending_wrap);
  int row_start = layout.first_line;
  for (int row = 1; row < image.cursor_row; ++row) row_start += layout.heights[row - 1];
  const int cursor_line = row_start + (column - 1) / width;
  const int row_end = row_start + layout.heights[image.cursor_row - 1] - 1;
  const int shift = cursor_line < 0
                        ? std::min(cursor_line, std::max(layout.first_line, row_end - rows + 1))
                        : std::max(0, std::min(cursor_line, row_end - rows + 1));

  if (shift > 0 && !redraw) {
    // The lines that leave for the history are made right first; then the
    // pane scrolls a line at a time, each new line drawn as it comes in.
    for (int line = 0; line < rows; ++line)
      Draw(out, line + 1, PieceAt(line, image, layout, scrolls), ShownAt(line), false);
    MoveTo(out, rows, 1);
    for (int line = rows; line < rows + shift; ++line) {
      out += "\r\n";
      shown_.push_back(DrawNewLine(out, PieceAt(line, image, layout, scrolls)));
    }
    shown_.erase(shown_.begin(), shown_.begin() + shift);
  } else {
    // In place: each pane line shows the line shift lines further down.
    for (int line = 0; line < rows; ++line)
      Draw(out, line + 1, PieceAt(line + shift, image, layout, scrolls), ShownAt(line), redraw);
  }

  layout.first_line -= shift;
  layout_ = layout;
  MoveTo(out, std::clamp(cursor_line - shift, 0, rows - 1) + 1, (column - 1) % width + 1);
  return out;
}

}  // namespace terminal
