// How many columns of a terminal a character takes, by the program's own
// table: for systems where no UTF-8 locale lets the C library say.
#pragma once

namespace terminal {

// 0 for a combining or other zero-width character, 2 for a wide one, else 1
// (controls and unassigned code points too).
int TableColumnWidth(char32_t character);

// Where the columns of characters come from.
using ColumnWidthOf = int (*)(char32_t character);

}  // namespace terminal
