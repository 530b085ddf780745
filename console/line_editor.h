// The line editor of ReadLine and ReadNumber: edits at most 255 characters
// at the cursor, echoed into the screen model.
#pragma once

#include "console/screen_model.h"
#include "console/text.h"

namespace console {

inline constexpr int kMaxLineLength = 255;

class LineEditor {
 public:
  enum class Outcome { kEditing, kEnter, kBreak };

  // The line starts at the model's cursor.
  explicit LineEditor(ScreenModel& screen);

  // One key as PollKey gives it. Beeps go to the model's bell.
  Outcome Key(const Text& key);
  // After Enter: the cursor to the line's end, then a line end.
  void Finish();

  const Text& line() const { return line_; }

 private:
  void Type(const Text& characters);
  // A key without a character: its scan code alone.
  void EditWithoutCharacter(unsigned char scan);
  int Offset(std::size_t index) const;  // cells from the start row's column 1
  int RowOfOffset(int offset) const;
  void MakeRoom();
  void PlaceCursor();
  void Draw(std::size_t old_length);

  ScreenModel& screen_;
  Text line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  int start_row_;
  int start_column_;
  bool start_in_pending_wrap_;  // the line begins on the next row
  int next_row_;  // where the line runs on past the start row; 25 until the window scrolls
};

}  // namespace console
