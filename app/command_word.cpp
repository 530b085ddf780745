#include "app/command_word.h"

#include "console/console.h"
#include "console/text.h"

namespace app {

namespace {

constexpr int kColumnsRead = 79;  // column 80 is never read

// Where the count of blanks reaches n, or one past the end of the row.
int BlankPosition(const console::Text& row, int n) {
  int blanks = 0;
  for (int position = 1; position <= static_cast<int>(row.size()); ++position) {
    if (row[position - 1] == ' ' && ++blanks == n) return position;
  }
  return static_cast<int>(row.size()) + 1;
}

}  // namespace

console::Text ReadCommandWord() {
  int row = console::CursorRow() - 1;
  if (row == 0) row = 1;
  console::Text text;
  for (int column = 1; column <= kColumnsRead; ++column)
    text = console::Join(text, console::Chr(console::ScreenChar(row, column)));
  const int second = BlankPosition(text, 2);
  const int third = BlankPosition(text, 3);
  return console::Mid(text, second + 1, third - second - 1);
}

console::Text CommandWord(const console::Text& first_argument) {
  return console::ScreenWasReadBack() ? ReadCommandWord() : first_argument;
}

}  // namespace app
