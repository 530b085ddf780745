// The 25x80 text screen: cells, cursor, pending wrap and the scrolling
// window. It is the single truth for ScreenChar and CursorRow; the real
// terminal only ever shows it. This class alone holds that state: the line
// editor and the drawing of the terminal use the faces below.
//
// Pending wrap: after a character in column 80 the cursor stays there, and
// the next character first makes a line end. Fit rule: an item longer than
// the columns left on the row starts with a line end, unless the cursor is in
// column 1.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace console {

inline constexpr int kRows = platform::kRows;
inline constexpr int kColumns = platform::kColumns;
inline constexpr int kWindowRows = platform::kWindowRows;
inline constexpr int kTabWidth = 8;  // tab columns are 9, 17, 25, ...

class ScreenModel {
 public:
  ScreenModel();
  // Starts from what the shell left. A cursor on row 25 goes to row 24 and
  // the window scrolls once before the screen is first read or written.
  explicit ScreenModel(const platform::ScreenImage& start);

  // The console operations.
  void Clear();
  void Locate(int row, int column);         // fails out of range
  void WriteItem(std::string_view bytes);   // the fit rule, then WriteBytes
  void WriteBytes(std::string_view bytes);  // codes below 32 act as controls
  void LineEnd();
  void RingBell() { ++bells_; }         // heard when the terminal is next drawn
  int CursorRow();                      // the pending-wrap row rule
  int ScreenChar(int row, int column);  // fails out of range; 0 reads as 32

  // The line editor's face: it draws its line cell by cell and places the
  // cursor itself, then writes the line once more as text.
  int Row() const { return row_; }
  int Column() const { return column_; }
  bool PendingWrap() const { return pending_wrap_; }
  // The code stored in the cell, 0 included.
  unsigned char Cell(int row, int column) const { return image_.cells[row - 1][column - 1]; }
  void PutCell(int row, int column, unsigned char code);
  void SetCursor(int row, int column, bool pending_wrap = false);
  void ScrollWindow();

  // The drawing's face: what the terminal has not been shown yet, as a frame
  // on a terminal and as finished rows of plain text elsewhere.
  bool HasChanges() const { return changed_; }
  platform::Frame Frame() const;
  void MarkShown();
  int TakeBells();
  // Rows left by a line end since the last call, as plain text.
  std::vector<std::string> TakeFinishedRows();
  // The cursor's row while text stands on it without a line end.
  std::optional<std::string> UnfinishedRow() const;
  std::string RowText(int row) const;  // trailing blanks dropped

 private:
  void Settle();
  void Put(unsigned char code);
  void Touch(int row, int column);
  void EraseRow(int row, bool dirty);

  platform::ScreenImage image_;
  std::array<platform::FlagRow, kRows> dirty_{};
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  bool scroll_at_start_ = false;
  int scrolls_ = 0;
  std::vector<platform::ScrolledOffRow> scrolled_off_;
  bool cleared_ = false;
  bool changed_ = false;
  int bells_ = 0;
  std::vector<std::string> finished_rows_;
};

}  // namespace console
