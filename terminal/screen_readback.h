// Turning what a terminal host reports (tmux, GNU screen, the Linux console,
// a cursor report) into the 25x80 screen the program starts from. Pure
// functions, so that captured output can be checked without the host.
#pragma once

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/char_width.h"
#include "terminal/screen_image.h"

namespace terminal {

// The host's whole visible screen: its size, its cursor (1-based) and its rows
// from the top as cell codes. Rows may be shorter than the width or missing;
// what is missing is blank.
struct HostScreen {
  int rows = kRows;
  int columns = kColumns;
  int cursor_row = 1;
  int cursor_column = 1;
  std::vector<std::string> lines;
  bool cells_read = true;  // false: only the size and the cursor are known
};

// The program's 25 rows cut from the host screen, and the host row that
// model row 1 stands on.
struct ModelView {
  ScreenImage image;
  int top_row = 1;
};

// The host row of model row 1: the cursor's row lands on model row 24, or 25
// when it is on the host's bottom row. A host of fewer than 25 rows starts at 1.
int TopRowFor(int cursor_row, int host_rows);

ModelView CutModelView(const HostScreen& host);

// One code per cell: characters without a code page 437 glyph become '?', a
// double-width one fills two cells, zero-width ones take none. The width of
// characters outside the code page comes from width_of.
std::string CellsFromUtf8(std::string_view line, ColumnWidthOf width_of = TableColumnWidth);

// The output of `tmux display -p '#{cursor_x} #{cursor_y} #{pane_width}
// #{pane_height} #{alternate_on}' ; capture-pane -p -N`.
std::optional<HostScreen> ParseTmuxCapture(std::string_view output,
                                           ColumnWidthOf width_of = TableColumnWidth);

// The rows of a `screen -X hardcopy` file (Latin-1 bytes) as cell codes.
std::vector<std::string> ParseScreenHardcopy(std::string_view hardcopy);

// The bytes of /dev/vcsaN: rows, columns, cursor x and y (0-based), then a
// 16-bit cell in the machine's byte order, the character in its low byte and
// the attribute in its high byte.
std::optional<HostScreen> ParseVcsa(std::string_view bytes,
                                    std::endian byte_order = std::endian::native);

// The first cursor position report, ESC [ row ; column R, found in bytes.
struct CursorReport {
  int row = 1;
  int column = 1;
  std::size_t start = 0;   // where the report begins in the bytes
  std::size_t length = 0;  // and how long it is
};
std::optional<CursorReport> FindCursorReport(std::string_view bytes);

}  // namespace terminal
