// The line editor's way into the screen model: it draws its line cell by
// cell and places the cursor itself, then writes the line once more as text.
#pragma once

#include <string_view>

#include "console/screen_model.h"

namespace console {

class EditView {
 public:
  explicit EditView(ScreenModel& screen) : screen_(screen) {}

  int Row() const { return screen_.row_; }
  int Column() const { return screen_.column_; }
  bool PendingWrap() const { return screen_.pending_wrap_; }
  // The code stored in the cell, 0 included.
  unsigned char Cell(int row, int column) const {
    return screen_.image_.cells[row - 1][column - 1];
  }

  void PutCell(int row, int column, unsigned char code) { screen_.PutCell(row, column, code); }
  void SetCursor(int row, int column, bool pending_wrap = false) {
    screen_.SetCursor(row, column, pending_wrap);
  }
  void ScrollWindow() { screen_.ScrollWindow(); }
  void RingBell() { screen_.RingBell(); }
  void WriteBytes(std::string_view bytes) { screen_.WriteBytes(bytes); }
  void LineEnd() { screen_.LineEnd(); }

 private:
  ScreenModel& screen_;
};

}  // namespace console
