// The command word that the user typed, read back from the screen.
#pragma once

#include "console/text.h"

namespace app {

// The word between the second and third blanks of the row above the cursor.
console::Text ReadCommandWord();
// That word where the screen could be read back; elsewhere first_argument.
console::Text CommandWord(const console::Text& first_argument);

}  // namespace app
