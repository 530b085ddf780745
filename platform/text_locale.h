// What the user's locale says of text on the terminal: the character set it
// shows, and how many columns a character takes.
#pragma once

#include "terminal/code_page.h"

namespace platform {

// The character set of the locale that LC_ALL, LC_CTYPE or LANG names
// (the C locale's, ASCII, when they name none the system has): UTF-8,
// Latin-1, or ASCII for any other.
terminal::Charset TerminalCharset();

// The columns a character takes, as the C library's wcwidth says in a UTF-8
// locale: the user's own, else the first the system has of C.UTF-8,
// C.utf8, en_US.UTF-8, en_US.utf8 and UTF-8 (macOS). Without any, the
// program's own table says.
int ColumnWidth(char32_t character);

}  // namespace platform
