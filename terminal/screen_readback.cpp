/*
 * Turns what a terminal host gives back of its screen into rows of one-byte cell codes and cuts
 * the 25x80 model out of them. The tmux and vcsa parsers each build a whole host screen with a
 * 1-based cursor, which CutModelView can then window; the hardcopy parser yields rows alone,
 * without size or cursor. FindCursorReport instead searches raw terminal input for a cursor
 * position. The functions share no state, and characters without a cell code become '?'.
 */
#include "terminal/screen_readback.h"

#include <algorithm>
#include <charconv>

#include "terminal/code_page.h"
#include "terminal/eight_codes.h"

namespace terminal {

namespace {

// Empty lines in between are kept, so an index still counts rows, but a final newline adds no
// extra line: "a\n\nb\n" gives "a", "" and "b". The views point into text, which must outlive
// them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

unsigned char CodeOrQuestionMark(char32_t character) { return CodeOf(character).value_or('?'); }

// Reads numbers off the front of a text, as the hosts print them; any
// blanks before each are skipped.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}

  // On failure value keeps what it had. A minus sign is accepted, so callers check the range
  // themselves.
  bool Number(int& value) {
    SkipBlanks();
    const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (error != std::errc()) return false;
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
    return true;
  }

 private:
  void SkipBlanks() {
    while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\t'))
      text_.remove_prefix(1);
  }

  std::string_view text_;
};

bool PlausibleSize(int rows, int columns) {
  return rows > 0 && columns > 0 && rows <= 10000 && columns <= 10000;
}

}  // namespace

// Puts the cursor on model row 24, the window's last, where the host has room: with 50 rows,
// cursor row 40 gives top row 17. Cursor row 50 is held to 26, so the model ends on the host's
// last row. The early return also keeps clamp's upper bound from falling below its lower one.
int TopRowFor(int cursor_row, int host_rows) {
  if (host_rows < kRows) return 1;
  return std::clamp(cursor_row - (kRows - 2), 1, host_rows - (kRows - 1));
}

ModelView CutModelView(const HostScreen& host) {
  ModelView view;
  view.top_row = TopRowFor(host.cursor_row, host.rows);
  for (int row = 0; row < kRows; ++row) {
    const int host_row = view.top_row + row;
    // The host may have fewer rows than the model, or fewer lines than rows; the remaining cells
    // keep the blanks they were made with.
    if (host_row > host.rows || host_row > static_cast<int>(host.lines.size())) break;
    const std::string& line = host.lines[host_row - 1];
    // The inner max comes before the cast, since a negative width would turn into a huge unsigned
    // one.
    const std::size_t width = std::min({line.size(), static_cast<std::size_t>(kColumns),
                                        static_cast<std::size_t>(std::max(host.columns, 0))});
    std::copy_n(line.begin(), width, view.image.cells[row].begin());
  }
  view.image.cursor_row = std::clamp(host.cursor_row - view.top_row + 1, 1, kRows);
  view.image.cursor_column = std::clamp(host.cursor_column, 1, kColumns);
  view.image.cells_read = host.cells_read;
  return view;
}

std::string CellsFromUtf8(std::string_view line, ColumnWidthOf width_of) {
  std::string cells;
  // Enough for any line: a character takes two cells only if it is 0x80 or above, and so at least
  // two bytes long.
  cells.reserve(line.size());
  while (!line.empty()) {
    // A screen is mostly printable ASCII, each byte its own cell and code:
    // such a run is taken whole.
    const auto run = static_cast<std::size_t>(
        std::find_if_not(
            line.begin(), line.end(),
            [](char byte) { return IsPrintableAscii(static_cast<unsigned char>(byte)); }) -
        line.begin());
    cells.append(line.substr(0, run));
    line.remove_prefix(run);
    if (line.empty()) break;
    const Utf8Char decoded = DecodeUtf8(line);
    if (decoded.length == 0) {  // cut off at the end
      cells += '?';
      break;
    }
    line.remove_prefix(decoded.length);
    if (!decoded.code_point) {
      cells += '?';
      continue;
    }
    const char32_t character = *decoded.code_point;
    // Every glyph of the code page is one cell wide: only the width of other
    // characters has to be looked up.
    const std::optional<unsigned char> code = CodeOf(character);
    const int width = code || character < 0x80 ? 1 : width_of(character);
    if (width == 0) continue;  // a combining mark rides on the cell before it
    if (width == 2) {
      // Two cells for a double-width character keep everything after it in its column.
      cells += "??";
      continue;
    }
    cells += static_cast<char>(code.value_or('?'));
  }
  return cells;
}

std::optional<HostScreen> ParseTmuxCapture(std::string_view output, ColumnWidthOf width_of) {
  std::vector<std::string_view> lines = SplitLines(output);
  if (lines.empty()) return std::nullopt;
  HostScreen host;
  int cursor_x, cursor_y, alternate_on;
  Fields header(lines.front());
  // The order is cursor x, cursor y, columns, rows, alternate flag, with the cursor 0-based: "79
  // 23 80 24 0" puts it on row 24, column 80. The range checks come last because the cursor
  // variables hold nothing until their numbers are read.
  if (!header.Number(cursor_x) || !header.Number(cursor_y) || !header.Number(host.columns) ||
      !header.Number(host.rows) || !header.Number(alternate_on) ||
      !PlausibleSize(host.rows, host.columns) || cursor_x < 0 || cursor_x >= host.columns ||
      cursor_y < 0 || cursor_y >= host.rows) {
    return std::nullopt;
  }
  // The alternate screen, when it is on, is what the capture shows and what
  // the user sees; it is taken like any other.
  host.cursor_row = cursor_y + 1;
  host.cursor_column = cursor_x + 1;
  host.lines.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i)
    host.lines.push_back(CellsFromUtf8(lines[i], width_of));
  return host;
}

// Latin-1 has one byte a character, so each byte is one cell: 0xE9 is é, which becomes code 0x82.
std::vector<std::string> ParseScreenHardcopy(std::string_view hardcopy) {
  std::vector<std::string> rows;
  for (std::string_view line : SplitLines(hardcopy)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string cells;
    for (char byte : line) {
      const auto latin1 = static_cast<unsigned char>(byte);  // also its code point
      cells += static_cast<char>(CodeOrQuestionMark(latin1));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::optional<HostScreen> ParseVcsa(std::string_view bytes, std::endian byte_order) {
  if (bytes.size() < 4) return std::nullopt;
  HostScreen host;
  // The header is rows, columns, cursor x, cursor y, a byte each; the casts keep values above 127
  // from turning negative.
  host.rows = static_cast<unsigned char>(bytes[0]);
  host.columns = static_cast<unsigned char>(bytes[1]);
  host.cursor_column = static_cast<unsigned char>(bytes[2]) + 1;
  host.cursor_row = static_cast<unsigned char>(bytes[3]) + 1;
  if (!PlausibleSize(host.rows, host.columns)) return std::nullopt;
  bytes.remove_prefix(4);
  // The characters are font positions, which on the PC font are the codes.
  const std::size_t character_byte = byte_order == std::endian::little ? 0 : 1;
  for (int row = 0; row < host.rows && !bytes.empty(); ++row) {
    std::string cells;
    // Each cell is a 16-bit word with the character in its low byte, the attribute beside it being
    // skipped. Input that ends early leaves short or missing rows.
    for (int column = 0; column < host.columns && bytes.size() >= 2; ++column) {
      cells += bytes[character_byte];
      bytes.remove_prefix(2);
    }
    host.lines.push_back(std::move(cells));
  }
  return host;
}

// Finds the first complete ESC [ row ; column R, both numbers above zero, and gives its offset and
// length too: "ab" followed by ESC [24;80R yields 24, 80, 2 and 8. A report cut off at the end
// yields nothing.
std::optional<CursorReport> FindCursorReport(std::string_view bytes) {
  for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
       start = bytes.find("\x1b[", start + 1)) {
    std::size_t at = start + 2;
    int numbers[2] = {0, 0};
    bool complete = true;
    for (int i = 0; i < 2 && complete; ++i) {
      const std::size_t digits_start = at;
      // Five digits at most keep the number well inside an int; a sixth fails the test for the
      // separator.
      while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - digits_start < 5)
        numbers[i] = numbers[i] * 10 + (bytes[at++] - '0');
      const char expected = i == 0 ? ';' : 'R';
      complete = at > digits_start && at < bytes.size() && bytes[at] == expected;
      ++at;
    }
    if (complete && numbers[0] > 0 && numbers[1] > 0)
      return CursorReport{numbers[0], numbers[1], start, at - start};
  }
  return std::nullopt;
}

}  // namespace terminal
