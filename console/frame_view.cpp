/*
 * Hands over what the screen model has gathered since it was last shown, as a frame pointing into
 * the model or as rows of text.
 */
#include "console/frame_view.h"

namespace console {

platform::Frame FrameView::Frame() const {
  platform::Frame frame;
  frame.image = &screen_.image_;
  frame.scrolls = screen_.scrolls_;
  frame.dirty = &screen_.dirty_;
  frame.cursor_in_pending_wrap = screen_.pending_wrap_;
  return frame;
}

// Belongs after the frame is drawn: Frame() points at these dirty flags rather than copying them.
void FrameView::MarkShown() {
  for (auto& row : screen_.dirty_) row.fill(false);
  screen_.scrolls_ = 0;
  screen_.changed_ = false;
}

int FrameView::TakeBells() {
  const int bells = screen_.bells_;
  screen_.bells_ = 0;
  return bells;
}

std::vector<std::string> FrameView::TakeFinishedRows() {
  std::vector<std::string> rows;
  rows.swap(screen_.finished_rows_);
  return rows;
}

std::optional<std::string> FrameView::UnfinishedRow() const {
  if (screen_.column_ > 1 || screen_.pending_wrap_) return screen_.RowText(screen_.row_);
  return std::nullopt;
}

}  // namespace console
