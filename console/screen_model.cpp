#include "console/screen_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/failure.h"
#include "terminal/eight_codes.h"

namespace console {

namespace {

// Finished rows waiting for plain output are handed over in batches of this
// many, so that a long listing is never held whole.
constexpr std::size_t kFinishedRowBatch = 256;

constexpr unsigned char kFirstPlain = 32;  // codes below it act as controls

// Whether one of the eight codes at `codes` is below 32.
bool HasControl(const char* codes) {
  return terminal::AnyBelow(terminal::EightBytes(codes), kFirstPlain);
}

}  // namespace

ScreenModel::ScreenModel() {
  for (RowState& row : rows_) row.cells.fill(' ');
}

ScreenModel::ScreenModel(const platform::ScreenImage& start)
    : row_(start.cursor_row),
      column_(start.cursor_column),
      cells_read_(start.cells_read),
      window_columns_(start.window_columns) {
  for (int row = 1; row <= kRows; ++row) {
    At(row).cells = start.cells[row - 1];
    At(row).past_last_column = start.past_last_column[row - 1];
    // Blanks that stand for nothing the shell showed were never written.
    At(row).erased = start.cells_read ? start.erased[row - 1] : platform::FlagRow{};
    if (!start.cells_read) At(row).erased.fill(true);
  }
  if (row_ == kRows) {
    row_ = kWindowRows;
    scroll_at_start_ = true;
  }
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
  RowState& touched = At(row);
  touched.dirty[column - 1] = true;
  touched.any_dirty = true;
  changed_ = true;
}

void ScreenModel::PutCell(int row, int column, unsigned char code) {
  RowState& put = At(row);
  put.cells[column - 1] = code;
  put.erased[column - 1] = false;
  put.past_last_column.clear();
  put.extent = std::max(put.extent, column);
  Touch(row, column);
}

void ScreenModel::SetCursor(int row, int column, bool pending_wrap) {
  row_ = row;
  column_ = column;
  pending_wrap_ = pending_wrap;
  changed_ = true;
}

// The terminal scrolls too, so the dirty cells move along, and the row that
// comes in is as empty there as here. A row the terminal has not shown yet
// is drawn before it leaves, so that the terminal's history gets it.
void ScreenModel::ScrollWindow() {
  const bool drawn = !keep_finished_rows_ || bells_ > 0;
  if (drawn && At(1).any_dirty && catch_up_) catch_up_();
  ++scrolls_;
  first_ = (first_ + 1) % kWindowRows;
  EraseRow(kWindowRows, false);
  changed_ = true;
}

void ScreenModel::EraseRow(int row, bool dirty) {
  // Whole rows copied from constants are a few stores, where fills are calls.
  static constexpr platform::CellRow kBlanks = [] {
    platform::CellRow blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  static constexpr platform::FlagRow kAllSet = [] {
    platform::FlagRow all{};
    all.fill(true);
    return all;
  }();
  RowState& erased = At(row);
  erased.cells = kBlanks;
  erased.erased = kAllSet;
  erased.dirty = dirty ? kAllSet : platform::FlagRow{};
  erased.any_dirty = dirty;
  erased.written_from = erased.written_to = 0;
  erased.past_last_column.clear();
  erased.extent = 0;
}

// The terminal clears its screen first: nothing before the clear is left to
// draw, and only what is written after it.
void ScreenModel::Clear() {
  Settle();
  for (int row = 1; row <= kRows; ++row) EraseRow(row, false);
  scrolls_ = 0;
  cleared_ = true;
  SetCursor(1, 1);
}

void ScreenModel::Locate(int row, int column) {
  Settle();
  if (row < 1 || row > kRows || column < 1 || column > kColumns) Fail(kIllegalFunctionCall);
  SetCursor(row, column);
}

void ScreenModel::LineEnd() {
  Settle();
  if (keep_finished_rows_) {
    const RowState& finished = At(row_);
    finished_rows_.emplace_back(reinterpret_cast<const char*>(finished.cells.data()),
                                TextLength(finished));
    if (finished_rows_.size() >= kFinishedRowBatch && catch_up_) catch_up_();
  }
  if (row_ < kWindowRows) {
    SetCursor(row_ + 1, 1);
    return;
  }
  ScrollWindow();
  SetCursor(kWindowRows, 1);
}

// Bytes that are no controls go into the row a run at a time.
void ScreenModel::PutRun(std::string_view run) {
  while (!run.empty()) {
    if (pending_wrap_) LineEnd();
    const std::size_t count =
        std::min(run.size(), static_cast<std::size_t>(kColumns - column_ + 1));
    PutInRow(run.substr(0, count));
    run.remove_prefix(count);
  }
}

// Whether cells [from, to) of row meet the span of cells written since its
// flags were last set, or there is none: then one span holds them all.
[[gnu::always_inline]] inline bool ScreenModel::WidensSpan(const RowState& row, int from, int to) {
  return row.written_from == row.written_to || (from <= row.written_to && to >= row.written_from);
}

// Cells [from, to) of the cursor's row, one span with those written before
// them, have been written: the cursor goes after them.
[[gnu::always_inline]] inline void ScreenModel::Written(RowState& row, int from, int to) {
  const bool none_before = row.written_from == row.written_to;
  row.written_from = none_before ? from : std::min(row.written_from, from);
  row.written_to = none_before ? to : std::max(row.written_to, to);
  row.extent = std::max(row.extent, to);
  row.any_dirty = true;
  if (!row.past_last_column.empty()) row.past_last_column.clear();
  pending_wrap_ = to == kColumns;
  column_ = pending_wrap_ ? kColumns : to + 1;
  changed_ = true;
}

// Codes that fit the row from the cursor on, the cursor after them. Cells
// written one after the other widen one span of written cells, whose flags
// are set when they are next read.
void ScreenModel::PutInRow(std::string_view codes) {
  RowState& row = At(row_);
  const int from = column_ - 1;
  const int to = from + static_cast<int>(codes.size());
  if (!WidensSpan(row, from, to)) SettleFlags(row);
  std::memcpy(row.cells.data() + from, codes.data(), codes.size());
  Written(row, from, to);
}

// What PutInRow does, for plain text that fits the row from the cursor on,
// next to the cells written last; false for anything else. The listing
// writes its rows this way, so this is the program's inner loop: inlined
// into its two callers, it makes no call, and looks for controls while it
// copies, eight codes at a time in a text that long (the last eight end
// with it). When it meets one, the codes before it are in their cells
// already, where the rules put the same codes again, and nothing else has
// changed.
[[gnu::always_inline]] inline bool ScreenModel::PutPlain(std::string_view text) {
  if (scroll_at_start_) return false;
  if (text.empty()) return true;
  const int from = column_ - 1;
  if (pending_wrap_ || text.size() > static_cast<std::size_t>(kColumns - from)) return false;
  RowState& row = At(row_);
  const int to = from + static_cast<int>(text.size());
  if (!WidensSpan(row, from, to)) return false;
  unsigned char* cell = row.cells.data() + from;
  const char* at = text.data();
  const char* const stop = at + text.size();
  if (text.size() >= 8) {
    for (; stop - at >= 8; at += 8, cell += 8) {
      if (HasControl(at)) return false;
      std::memcpy(cell, at, 8);
    }
    if (at != stop) {
      if (HasControl(stop - 8)) return false;
      std::memcpy(cell + (stop - at) - 8, stop - 8, 8);
    }
  } else {
    for (; at != stop; ++at) {
      const auto code = static_cast<unsigned char>(*at);
      if (code < kFirstPlain) return false;
      *cell++ = code;
    }
  }
  Written(row, from, to);
  return true;
}

void ScreenModel::WriteItem(std::string_view bytes) {
  if (!PutPlain(bytes)) WriteItemWithRules(bytes);
}

// Items that fit the row together meet no fit rule on the way: each starts
// where the ones before it end, with room for all that follow.
void ScreenModel::WriteItems(std::string_view text, std::initializer_list<std::size_t> lengths) {
  if (PutPlain(text)) return;
  for (const std::size_t length : lengths) {
    WriteItem(text.substr(0, length));
    text.remove_prefix(std::min(length, text.size()));
  }
}

void ScreenModel::WriteItemWithRules(std::string_view bytes) {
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

void ScreenModel::SettleFlags(RowState& row) {
  const auto from = static_cast<std::ptrdiff_t>(row.written_from);
  const auto to = static_cast<std::ptrdiff_t>(row.written_to);
  std::fill(row.erased.begin() + from, row.erased.begin() + to, false);
  std::fill(row.dirty.begin() + from, row.dirty.begin() + to, true);
  row.written_from = row.written_to = 0;
}

void ScreenModel::WriteBytes(std::string_view bytes) {
  Settle();
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= kFirstPlain) ++end;
    if (end > at) {
      PutRun(bytes.substr(at, end - at));
      at = end;
      continue;
    }
    const char byte = bytes[at++];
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
        for (int row = 1; row <= kWindowRows; ++row) EraseRow(row, true);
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
  const int code = Cell(row, column);
  return code == 0 ? ' ' : code;
}

std::string ScreenModel::CellsPastTheScreen(int row) {
  Settle();
  if (row < 1 || row > kRows) Fail(kIllegalFunctionCall);
  std::string cells = At(row).past_last_column;
  std::replace(cells.begin(), cells.end(), '\0', ' ');
  return cells;
}

platform::Frame ScreenModel::Frame() {
  for (int row = 1; row <= kRows; ++row) {
    RowState& from = At(row);
    SettleFlags(from);
    frame_image_.cells[row - 1] = from.cells;
    frame_image_.erased[row - 1] = from.erased;
    frame_dirty_[row - 1] = from.dirty;
  }
  frame_image_.cursor_row = row_;
  frame_image_.cursor_column = column_;
  frame_image_.cells_read = cells_read_;
  platform::Frame frame;
  frame.image = &frame_image_;
  frame.scrolls = scrolls_;
  frame.dirty = &frame_dirty_;
  frame.cursor_in_pending_wrap = pending_wrap_;
  frame.cleared = cleared_;
  return frame;
}

void ScreenModel::MarkShown() {
  for (RowState& row : rows_) {
    if (!row.any_dirty) continue;
    SettleFlags(row);
    row.dirty.fill(false);
    row.any_dirty = false;
  }
  scrolls_ = 0;
  cleared_ = false;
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
  if (keep_finished_rows_) finished_rows_.reserve(kFinishedRowBatch);
  return rows;
}

std::optional<std::string> ScreenModel::UnfinishedRow() const {
  if (column_ > 1 || pending_wrap_) return RowText(row_);
  return std::nullopt;
}

std::size_t ScreenModel::TextLength(const RowState& row) {
  int end = row.extent;
  while (end > 0 && (row.cells[end - 1] == ' ' || row.cells[end - 1] == '\0')) --end;
  return static_cast<std::size_t>(end);
}

std::string ScreenModel::RowText(int row) const {
  const RowState& state = At(row);
  return std::string(reinterpret_cast<const char*>(state.cells.data()), TextLength(state));
}

}  // namespace console
