#include "console/line_editor.h"

#include <algorithm>

#include "console/key_decoder.h"

namespace console {

namespace {

constexpr unsigned char kCtrlC = 3, kBackspace = 8, kTab = 9, kLineFeed = 10, kEnter = 13,
                        kEscape = 27;

bool IsCharacter(unsigned char code) { return (code >= 32 && code <= 126) || code >= 128; }

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// F1 to F12 with or without Shift, Ctrl or Alt: keys the editor lets pass
// without a beep.
bool IsFunctionKey(unsigned char scan) {
  return (scan >= scan::kF1 && scan <= scan::kF10) || (scan >= 84 && scan <= 113) ||
         (scan >= scan::kF11 && scan <= 140);
}

}  // namespace

LineEditor::LineEditor(ScreenModel& screen)
    : screen_(screen),
      start_row_(screen_.Row()),
      start_column_(screen_.Column()),
      start_in_pending_wrap_(screen_.PendingWrap()),
      next_row_(std::min(screen_.Row() + 1, kRows)) {}

LineEditor::Outcome LineEditor::Key(const Text& key) {
  const std::size_t old_length = line_.size();
  if (key.size() == 1) {
    const auto code = static_cast<unsigned char>(key[0]);
    switch (code) {
      case kEnter:
      case kLineFeed:
        return Outcome::kEnter;
      case kCtrlC:
        return Outcome::kBreak;
      case kBackspace:
        if (cursor_ > 0) line_.erase(--cursor_, 1);
        break;
      case kTab:
        Type(Text(kTabWidth - cursor_ % kTabWidth, ' '));
        break;
      case kEscape:
        line_.clear();
        cursor_ = 0;
        break;
      default:
        if (IsCharacter(code)) {
          Type(key);
        } else {
          screen_.RingBell();
        }
    }
  } else if (key.size() == 2 && key[0] == '\0') {
    EditWithoutCharacter(static_cast<unsigned char>(key[1]));
  }
  Draw(old_length);
  return Outcome::kEditing;
}

// Over the old characters or inserted before them; nothing of it when the
// line would grow too long.
void LineEditor::Type(const Text& characters) {
  const std::size_t replaced = insert_ ? 0 : std::min(characters.size(), line_.size() - cursor_);
  if (line_.size() - replaced + characters.size() > static_cast<std::size_t>(kMaxLineLength)) {
    screen_.RingBell();
    return;
  }
  line_.replace(cursor_, replaced, characters);
  cursor_ += characters.size();
}

void LineEditor::EditWithoutCharacter(unsigned char scan) {
  switch (scan) {
    case scan::kLeft:
      if (cursor_ > 0) --cursor_;
      break;
    case scan::kRight:
      if (cursor_ < line_.size()) {
        ++cursor_;
      } else {
        Type(" ");
      }
      break;
    case scan::kCtrlLeft:
      while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      break;
    case scan::kCtrlRight:
      while (cursor_ < line_.size() && IsWordCharacter(line_[cursor_])) ++cursor_;
      while (cursor_ < line_.size() && !IsWordCharacter(line_[cursor_])) ++cursor_;
      break;
    case scan::kHome:
      cursor_ = 0;
      break;
    case scan::kEnd:
      cursor_ = line_.size();
      break;
    case scan::kCtrlEnd:
      line_.erase(cursor_);
      break;
    case scan::kInsert:
      insert_ = !insert_;
      break;
    case scan::kDelete:
      if (cursor_ < line_.size()) line_.erase(cursor_, 1);
      break;
    default:
      if (!IsFunctionKey(scan)) screen_.RingBell();
  }
}

int LineEditor::Offset(std::size_t index) const {
  return (start_in_pending_wrap_ ? kColumns : start_column_ - 1) + static_cast<int>(index);
}

int LineEditor::RowOfOffset(int offset) const {
  const int row_of_line = offset / kColumns;
  return row_of_line == 0 ? start_row_ : next_row_ + row_of_line - 1;
}

// Scrolls the window until the line's last character is on it. Row 25 stays
// where it is; a line begun there runs on at row 24.
void LineEditor::MakeRoom() {
  if (line_.empty()) return;
  const int last = Offset(line_.size() - 1);
  while (last >= kColumns && RowOfOffset(last) > kWindowRows) {
    screen_.ScrollWindow();
    if (start_row_ <= kWindowRows) --start_row_;
    --next_row_;
  }
}

// At the end of a line that fills its last row, the cursor waits in column
// 80 as after writing, rather than on a row the line does not reach.
void LineEditor::PlaceCursor() {
  const int offset = Offset(cursor_);
  if (cursor_ == line_.size() && offset > 0 && offset % kColumns == 0) {
    screen_.SetCursor(RowOfOffset(offset - 1), kColumns, true);
  } else {
    screen_.SetCursor(RowOfOffset(offset), offset % kColumns + 1);
  }
}

void LineEditor::Draw(std::size_t old_length) {
  MakeRoom();
  const std::size_t cells = std::max(line_.size(), old_length);
  for (std::size_t index = 0; index < cells; ++index) {
    const int offset = Offset(index);
    const int row = RowOfOffset(offset);
    const int column = offset % kColumns + 1;
    const auto code = static_cast<unsigned char>(index < line_.size() ? line_[index] : ' ');
    if (screen_.Cell(row, column) != code) screen_.PutCell(row, column, code);
  }
  PlaceCursor();
}

void LineEditor::Finish() {
  // Written once more from its start, the line leaves its rows behind as any
  // written text does, with the cursor after its last character. A line
  // begun on row 25 has already made its scroll and is not written again.
  const bool ran_on_from_row_25 = start_row_ == kRows && Offset(line_.size()) > kColumns;
  if (ran_on_from_row_25) {
    cursor_ = line_.size();
    PlaceCursor();
  } else {
    screen_.SetCursor(start_row_, start_in_pending_wrap_ ? kColumns : start_column_,
                      start_in_pending_wrap_);
    screen_.WriteBytes(line_);
  }
  screen_.LineEnd();
}

}  // namespace console
