#include "console/screen_model.h"

#include "console/failure.h"

namespace console {

ScreenModel::ScreenModel() = default;

ScreenModel::ScreenModel(const platform::ScreenImage& start)
    : image_(start), row_(start.cursor_row), column_(start.cursor_column) {
  if (row_ == kRows) {
    row_ = kWindowRows;
    scroll_at_start_ = true;
  }
  image_.cursor_row = row_;
}

// The shell left the cursor on row 25: scroll the window once, lazily, so
// that nothing changes on a run that never touches the screen.
void ScreenModel::Settle() {
  if (!scroll_at_start_) return;
  scroll_at_start_ = false;
  const bool changed = changed_;
  ScrollWindow();
  changed_ = changed;  // drawn with the first real change, if any
}

void ScreenModel::Touch(int row, int column) {
  dirty_[row - 1][column - 1] = true;
  changed_ = true;
}

void ScreenModel::PutCell(int row, int column, unsigned char code) {
  image_.cells[row - 1][column - 1] = code;
  Touch(row, column);
}

void ScreenModel::SetCursor(int row, int column, bool pending_wrap) {
  row_ = row;
  column_ = column;
  pending_wrap_ = pending_wrap;
  image_.cursor_row = row;
  image_.cursor_column = column;
  changed_ = true;
}

void ScreenModel::ScrollWindow() {
  for (int row = 1; row < kWindowRows; ++row) {
    image_.cells[row - 1] = image_.cells[row];
    dirty_[row - 1] = dirty_[row];
  }
  image_.cells[kWindowRows - 1].fill(' ');
  dirty_[kWindowRows - 1].fill(false);
  ++scrolls_;
  changed_ = true;
}

void ScreenModel::Clear() {
  Settle();
  for (int row = 1; row <= kRows; ++row) {
    image_.cells[row - 1].fill(' ');
    dirty_[row - 1].fill(true);
  }
  scrolls_ = 0;  // every cell is drawn anew anyway
  SetCursor(1, 1);
}

void ScreenModel::Locate(int row, int column) {
  Settle();
  if (row < 1 || row > kRows || column < 1 || column > kColumns) Fail(kIllegalFunctionCall);
  SetCursor(row, column);
}

void ScreenModel::LineEnd() {
  Settle();
  finished_rows_.push_back(RowText(row_));
  if (row_ < kWindowRows) {
    SetCursor(row_ + 1, 1);
    return;
  }
  ScrollWindow();
  SetCursor(kWindowRows, 1);
}

void ScreenModel::WriteItem(std::string_view bytes) {
  Settle();
  const int columns_left = pending_wrap_ ? 1 : kColumns - column_ + 1;
  if ((column_ != 1 || pending_wrap_) && static_cast<int>(bytes.size()) > columns_left) LineEnd();
  WriteBytes(bytes);
}

void ScreenModel::Put(unsigned char code) {
  if (pending_wrap_) LineEnd();
  PutCell(row_, column_, code);
  if (column_ == kColumns)
    SetCursor(row_, column_, true);
  else
    SetCursor(row_, column_ + 1);
}

void ScreenModel::WriteBytes(std::string_view bytes) {
  Settle();
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    switch (code) {
      case 7:
        RingBell();
        break;
      case 8:  // back one column and blank it
        if (pending_wrap_) {
          SetCursor(row_, column_);
        } else if (column_ > 1) {
          SetCursor(row_, column_ - 1);
        }
        PutCell(row_, column_, ' ');
        break;
      case 9: {
        if (pending_wrap_) LineEnd();
        const int next_tab = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
        do Put(' ');
        while (!pending_wrap_ && column_ < next_tab);
        break;
      }
      case 10:
      case 13:
        LineEnd();
        break;
      case 11:
        SetCursor(1, 1);
        break;
      case 12:
        for (int row = 1; row <= kWindowRows; ++row) {
          image_.cells[row - 1].fill(' ');
          dirty_[row - 1].fill(true);
        }
        scrolls_ = 0;
        SetCursor(1, 1);
        break;
      case 21:
        break;
      case 28:
        SetCursor(row_, column_ < kColumns ? column_ + 1 : column_);
        break;
      case 29:
        SetCursor(row_, column_ > 1 && !pending_wrap_ ? column_ - 1 : column_);
        break;
      case 30:
        SetCursor(row_ > 1 ? row_ - 1 : row_, column_);
        break;
      case 31:
        SetCursor(row_ < kWindowRows ? row_ + 1 : row_, column_);
        break;
      default:
        Put(code);
    }
  }
}

int ScreenModel::CursorRow() {
  Settle();
  if (!pending_wrap_) return row_;
  return row_ >= kWindowRows ? kWindowRows : row_ + 1;
}

int ScreenModel::ScreenChar(int row, int column) {
  Settle();
  if (row < 1 || row > kRows || column < 1 || column > kColumns) Fail(kIllegalFunctionCall);
  const int code = image_.cells[row - 1][column - 1];
  return code == 0 ? ' ' : code;
}

platform::Frame ScreenModel::Frame() const {
  platform::Frame frame;
  frame.image = &image_;
  frame.scrolls = scrolls_;
  frame.dirty = &dirty_;
  frame.cursor_in_pending_wrap = pending_wrap_;
  return frame;
}

void ScreenModel::MarkShown() {
  for (auto& row : dirty_) row.fill(false);
  scrolls_ = 0;
  changed_ = false;
}

int ScreenModel::TakeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

std::vector<std::string> ScreenModel::TakeFinishedRows() {
  std::vector<std::string> rows;
  rows.swap(finished_rows_);
  return rows;
}

std::optional<std::string> ScreenModel::UnfinishedRow() const {
  if (column_ > 1 || pending_wrap_) return RowText(row_);
  return std::nullopt;
}

std::string ScreenModel::RowText(int row) const {
  const auto& cells = image_.cells[row - 1];
  std::string text(cells.begin(), cells.end());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace console
