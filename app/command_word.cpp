#include "app/command_word.h"

#include "console/console.h"
#include "console/text.h"

namespace app {

namespace {

constexpr int kScreenColumns = 80;
constexpr int kColumnsRead = 79;  // column 80 of an 80-column window is never read

// Where the count of blanks reaches n, or one past the end of the row.
int BlankPosition(const console::Text& row, int n) {
  int blanks = 0;
  for (int position = 1; position <= static_cast<int>(row.size()); ++position) {
    if (row[position - 1] == ' ' && ++blanks == n) return position;
  }
  return static_cast<int>(row.size()) + 1;
}

// The row that the user sees: in a window wider than the screen, the whole
// of it, where a long prompt leaves the command past column 80.
console::Text CommandRow() {
  int row = console::CursorRow() - 1;
  if (row == 0) row = 1;
  const bool wider = console::WindowColumns() > kScreenColumns;
  const int columns = wider ? kScreenColumns : kColumnsRead;
  console::Text text;
  text.reserve(columns);
  for (int column = 1; column <= columns; ++column)
    text += console::Chr(console::ScreenChar(row, column));
  if (wider) text += console::CellsPastTheScreen(row);
  return text;
}

}  // namespace

// The word between the second and the third blank. A row with fewer than two
// blanks, such as a prompt without a blank of its own and then the bare name,
// has none: the empty word of the daily check, as when the name is followed
// by a blank.
console::Text ReadCommandWord() {
  const console::Text row = CommandRow();
  const int second = BlankPosition(row, 2);
  if (second > static_cast<int>(row.size())) return console::Text();
  const int third = BlankPosition(row, 3);
  return console::Mid(row, second + 1, third - second - 1);
}

console::Text CommandWord(const console::Text& first_argument, CommandTest names_command) {
  if (!console::ScreenWasReadBack()) return first_argument;
  const console::Text word = ReadCommandWord();
  if (names_command(first_argument) && !names_command(word)) return first_argument;
  return word;
}

}  // namespace app
