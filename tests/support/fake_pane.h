// A terminal pane for tests of what the program draws: it runs the few
// control sequences the frames use (cursor moves, erases, the scroll region,
// line feeds) and keeps the lines that scroll off its top as a history, as
// tmux and xterm do. Cells are bytes; tests draw ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class FakePane {
 public:
  FakePane(int rows, int columns);

  // Fills the screen with lines from the top, as a shell left them.
  void Show(const std::vector<std::string>& lines);
  void Write(std::string_view bytes);

  // The history, then the screen, one line each, trailing blanks dropped,
  // and blank lines at the end of the screen left out.
  std::vector<std::string> HistoryAndScreen() const;
  std::vector<std::string> Screen() const;  // every row, trailing blanks dropped
  const std::vector<std::string>& History() const { return history_; }
  int CursorRow() const { return row_ + 1; }
  int CursorColumn() const { return column_ + 1; }

 private:
  void Put(char cell);
  void LineFeed();
  void Control(char final_byte, const std::vector<int>& numbers);

  int rows_;
  int columns_;
  std::vector<std::string> grid_;
  std::vector<std::string> history_;
  int row_ = 0;
  int column_ = 0;
  bool pending_wrap_ = false;
  int top_ = 0;  // the scroll region, 0-based and inclusive
  int bottom_;
};

}  // namespace testing_support
