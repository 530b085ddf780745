/*
 * Runs terminal output on a grid of fixed-width rows. Write splits the bytes into plain cells,
 * line feeds and CSI sequences and hands them to Put, LineFeed and Control, which share the
 * cursor, the pending wrap and the scroll region. Rows keep the pane's exact width, since cells
 * are indexed and replaced in place. A control with an unknown final byte throws, so a test fails
 * there.
 */
#include "tests/support/fake_pane.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

std::string Trimmed(std::string line) {
  // On a row of blanks the search gives npos, and npos + 1 is 0, so the whole row goes.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace

FakePane::FakePane(int rows, int columns)
    : rows_(rows), columns_(columns), grid_(rows, std::string(columns, ' ')), bottom_(rows - 1) {}

void FakePane::Show(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < grid_.size(); ++i)
    grid_[i].replace(0, std::min(lines[i].size(), grid_[i].size()), lines[i].substr(0, columns_));
}

void FakePane::Put(char cell) {
  // Filling the last column leaves the cursor there; only the next cell wraps, so a full bottom
  // row does not scroll by itself.
  if (pending_wrap_) {
    column_ = 0;
    LineFeed();
  }
  grid_[row_][column_] = cell;
  if (column_ == columns_ - 1)
    pending_wrap_ = true;
  else
    ++column_;
}

void FakePane::LineFeed() {
  pending_wrap_ = false;
  if (row_ != bottom_) {
    if (row_ < rows_ - 1) ++row_;
    return;
  }
  // Only a region that starts at the top row feeds the history; what scrolls out of a lower one is
  // lost.
  if (top_ == 0) history_.push_back(Trimmed(grid_[0]));
  grid_.erase(grid_.begin() + top_);
  // The erase moved the rows below the region up by one, and this puts them back: with region 1 to
  // 3 of 5 rows, row 4 slides to 3 and returns to 4.
  grid_.insert(grid_.begin() + bottom_, std::string(columns_, ' '));
}

void FakePane::Control(char final_byte, const std::vector<int>& numbers) {
  const auto number = [&numbers](std::size_t i, int otherwise) {
    // A missing or zero number means the default: ESC[;5H arrives as {0, 5} and goes to row 1,
    // column 5.
    return i < numbers.size() && numbers[i] > 0 ? numbers[i] : otherwise;
  };
  switch (final_byte) {
    case 'H':
      row_ = std::clamp(number(0, 1), 1, rows_) - 1;
      column_ = std::clamp(number(1, 1), 1, columns_) - 1;
      pending_wrap_ = false;
      break;
    case 'K':  // only ever from the cursor to the end of the row; in a pending
               // wrap the cursor is on the last cell, which goes too
      grid_[row_].replace(column_, columns_ - column_, columns_ - column_, ' ');
      break;
    case 'J':
      if (number(0, 0) != 2) throw std::runtime_error("only the whole screen is erased");
      for (std::string& line : grid_) line.assign(columns_, ' ');
      break;
    case 'X': {
      const int count = std::min(number(0, 1), columns_ - column_);
      grid_[row_].replace(column_, count, count, ' ');
      break;
    }
    case 'C':
      column_ = std::min(column_ + number(0, 1), columns_ - 1);
      pending_wrap_ = false;
      break;
    case 'r':
      top_ = number(0, 1) - 1;
      bottom_ = std::min(number(1, rows_), rows_) - 1;
      row_ = column_ = 0;
      pending_wrap_ = false;
      break;
    default:
      throw std::runtime_error(std::string("no such control here: ") + final_byte);
  }
}

void FakePane::Write(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (byte == '\r') {
      column_ = 0;
      pending_wrap_ = false;
    } else if (byte == '\n') {
      LineFeed();
    } else if (byte == '\a') {
    } else if (byte == '\x1b') {
      if (at + 1 >= bytes.size() || bytes[at + 1] != '[') throw std::runtime_error("not CSI");
      at += 2;
      // Starts with one zero so that back() is valid. No state outlives the call, so a sequence
      // must be whole within one Write.
      std::vector<int> numbers{0};
      while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
        if (bytes[at] == ';')
          numbers.push_back(0);
        else
          numbers.back() = numbers.back() * 10 + (bytes[at] - '0');
        ++at;
      }
      if (at >= bytes.size()) throw std::runtime_error("CSI cut short");
      Control(bytes[at], numbers);
    } else {
      Put(byte);
    }
  }
}

std::vector<std::string> FakePane::Screen() const {
  std::vector<std::string> lines;
  for (const std::string& line : grid_) lines.push_back(Trimmed(line));
  return lines;
}

std::vector<std::string> FakePane::HistoryAndScreen() const {
  std::vector<std::string> lines = history_;
  for (const std::string& line : Screen()) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace testing_support
