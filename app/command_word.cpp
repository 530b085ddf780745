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

console::Text CommandRow() {
  int row = console::CursorRow() - 1;
  if (row == 0) row = 1;
  console::Text text;
  for (int column = 1; column <= kColumnsRead; ++column)
    text = console::Join(text, console::Chr(console::ScreenChar(row, column)));
  return text;
}

bool HoldsWord(const console::Text& row) {
  return BlankPosition(row, 2) <= static_cast<int>(row.size());
}

// The word between the second and the third blank. A row with fewer than
// two blanks has no word: the cut then has a negative length and fails with
// "Illegal function call", and that failure report is what such a row gives.
console::Text WordOfRow(const console::Text& row) {
  const int second = BlankPosition(row, 2);
  const int third = BlankPosition(row, 3);
  return console::Mid(row, second + 1, third - second - 1);
}

}  // namespace

console::Text ReadCommandWord() { return WordOfRow(CommandRow()); }

console::Text CommandWord(const console::Text& first_argument, CommandTest names_command) {
  if (!console::ScreenWasReadBack()) return first_argument;
  if (names_command(first_argument)) {
    const console::Text row = CommandRow();
    if (!HoldsWord(row) || !names_command(WordOfRow(row))) return first_argument;
  }
  return ReadCommandWord();
}

}  // namespace app
