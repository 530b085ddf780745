// What the terminal has not been shown of the screen model yet: the frame
// to draw and the bells on a terminal, the finished rows as plain text
// elsewhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "platform/terminal.h"

namespace console {

class FrameView {
 public:
  explicit FrameView(ScreenModel& screen) : screen_(screen) {}

  bool HasChanges() const { return screen_.changed_; }
  platform::Frame Frame() const;
  void MarkShown();
  int TakeBells();
  // Rows left by a line end since the last call, as plain text.
  std::vector<std::string> TakeFinishedRows();
  // The cursor's row while text stands on it without a line end.
  std::optional<std::string> UnfinishedRow() const;
  std::string RowText(int row) const { return screen_.RowText(row); }  // trailing blanks dropped

 private:
  ScreenModel& screen_;
};

}  // namespace console
