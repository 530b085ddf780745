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
#include <functional>
#include <initializer_list>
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
  // The items that text is cut into, `lengths` long, each in turn as
  // WriteItem writes it; when they fit the row together, at the cost of one.
  void WriteItems(std::string_view text, std::initializer_list<std::size_t> lengths);
  void LineEnd();
  void RingBell() { ++bells_; }         // heard when the terminal is next drawn
  int CursorRow();                      // the pending-wrap row rule
  int ScreenChar(int row, int column);  // fails out of range; 0 reads as 32
  // In a window wider than the screen, the cells the shell left past column
  // 80 of a row that has not changed since; 0 reads as 32.
  std::string CellsPastTheScreen(int row);
  int WindowColumns() const { return window_columns_; }

  // The line editor's face: it draws its line cell by cell and places the
  // cursor itself, then writes the line once more as text.
  int Row() const { return row_; }
  int Column() const { return column_; }
  bool PendingWrap() const { return pending_wrap_; }
  // The code stored in the cell, 0 included.
  unsigned char Cell(int row, int column) const { return At(row).cells[column - 1]; }
  void PutCell(int row, int column, unsigned char code);
  void SetCursor(int row, int column, bool pending_wrap = false);
  void ScrollWindow();

  // The drawing's face: what the terminal has not been shown yet, as a frame
  // on a terminal and as finished rows of plain text elsewhere.
  bool HasChanges() const { return changed_; }
  // Points into the model; valid until the next call.
  platform::Frame Frame();
  void MarkShown();
  int TakeBells();
  // The drawing catches up when it is called: before a row that the
  // terminal has not been shown leaves the top of the window, and when
  // finished rows pile up. So nothing that leaves the screen is kept here,
  // however long the output.
  void OnCatchUp(std::function<void()> catch_up) { catch_up_ = std::move(catch_up); }
  // Whether line ends record the rows they leave, for plain output. Such
  // output draws no frames: a row that leaves the window is among the
  // finished rows already, so only a bell that waits makes a catch-up then.
  void KeepFinishedRows(bool keep) { keep_finished_rows_ = keep; }
  // Rows left by a line end since the last call, as plain text.
  std::vector<std::string> TakeFinishedRows();
  // The cursor's row while text stands on it without a line end.
  std::optional<std::string> UnfinishedRow() const;
  std::string RowText(int row) const;  // trailing blanks dropped

 private:
  struct RowState {
    platform::CellRow cells{};
    platform::FlagRow erased{};
    platform::FlagRow dirty{};
    bool any_dirty = false;
    // Cells [written_from, written_to) were written since the flags were
    // last brought up to date: they are neither erased nor clean. Text goes
    // into a row item after item, so one span stands for most of them.
    int written_from = 0;
    int written_to = 0;
    std::string past_last_column;
    int extent = kColumns;  // no cell past it holds anything but a blank
  };
  // The window's rows are a ring, so that a scroll moves its start instead of
  // 23 rows; row 25 stands after them.
  RowState& At(int row) { return rows_[Slot(row)]; }
  const RowState& At(int row) const { return rows_[Slot(row)]; }
  int Slot(int row) const {
    if (row == kRows) return kWindowRows;
    const int slot = first_ + row - 1;
    return slot < kWindowRows ? slot : slot - kWindowRows;
  }

  void Settle();
  void Put(unsigned char code);
  void PutRun(std::string_view run);
  void Touch(int row, int column);
  void EraseRow(int row, bool dirty);
  static bool WidensSpan(const RowState& row, int from, int to);
  void Written(RowState& row, int from, int to);
  void PutInRow(std::string_view codes);
  bool PutPlain(std::string_view text);
  // Out of line, so that WriteItem's fast way saves no registers for it.
  [[gnu::noinline]] void WriteItemWithRules(std::string_view bytes);
  static void SettleFlags(RowState& row);
  static std::size_t TextLength(const RowState& row);  // trailing blanks dropped

  std::array<RowState, kRows> rows_{};
  int first_ = 0;  // the slot of window row 1
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  bool cells_read_ = true;
  int window_columns_ = kColumns;
  bool scroll_at_start_ = false;
  int scrolls_ = 0;
  bool cleared_ = false;
  bool changed_ = false;
  int bells_ = 0;
  bool keep_finished_rows_ = true;
  std::vector<std::string> finished_rows_;
  std::function<void()> catch_up_;
  // What the last Frame() handed out, in row order.
  platform::ScreenImage frame_image_;
  std::array<platform::FlagRow, kRows> frame_dirty_{};
};

}  // namespace console
