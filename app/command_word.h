// The command word that the user typed, read back from the screen.
#pragma once

#include "console/text.h"

namespace app {

// The word between the second and third blanks of the row above the cursor.
// A row with fewer than two blanks has none: the empty word.
console::Text ReadCommandWord();

// Tells whether a word selects a command rather than the daily check.
using CommandTest = bool (*)(const console::Text& word);

// The word that decides the run. Where the screen could be read back, its
// word, unless it names no command (or the row holds none) while the first
// argument names one: a prompt with blanks of its own moves the screen's word
// off the command. A row with fewer than two blanks and no such argument
// gives the empty word, the daily check. The row is columns 1 to 79 in a
// window of 80 columns, the whole row in a wider one. Where the screen could
// not be read back, first_argument.
console::Text CommandWord(const console::Text& first_argument, CommandTest names_command);

}  // namespace app
