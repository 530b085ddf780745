#include "terminal/frame_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "terminal/code_page.h"
#include "terminal/eight_codes.h"

namespace terminal {

namespace {

constexpr std::string_view kEraseToEndOfRow = "\x1b[K";

// ESC [, the numbers with ';' between, the final byte: made in place, since
// a frame holds a few of them a row.
void AppendSequence(std::string& out, std::initializer_list<int> numbers, char final_byte) {
  char text[32];  // two numbers of eleven characters at the most
  char* end = text;
  *end++ = '\x1b';
  *end++ = '[';
  for (const int number : numbers) {
    if (end != text + 2) *end++ = ';';
    end = std::to_chars(end, text + sizeof text, number).ptr;
  }
  *end++ = final_byte;
  out.append(text, end);
}

void AppendControl(std::string& out, int count, char final_byte) {
  AppendSequence(out, {count}, final_byte);
}

// Flags eight at a time: a bool is one byte, 0 or 1.
std::uint64_t EightFlags(const FlagRow& flags, int at) { return EightBytes(flags.data() + at); }

constexpr std::uint64_t EightTimes(bool flag) { return flag ? kEachOfEight : 0; }

// The first of the flags [from, to) that is not `flag`, or `to`.
int SkipFlags(const FlagRow& flags, bool flag, int from, int to) {
  while (to - from >= 8 && EightFlags(flags, from) == EightTimes(flag)) from += 8;
  while (from < to && flags[from] == flag) ++from;
  return from;
}

// Where the run of `flag` that ends the flags [from, to) starts.
int SkipFlagsBack(const FlagRow& flags, bool flag, int from, int to) {
  while (to - from >= 8 && EightFlags(flags, to - 8) == EightTimes(flag)) to -= 8;
  while (to > from && flags[to - 1] == flag) --to;
  return to;
}

void RenderScrolls(std::string& out, const Frame& frame, const Placement& placement) {
  const int top = placement.top_row;
  const int bottom = std::min(top + kWindowRows - 1, placement.rows);
  if (frame.scrolls <= 0 || bottom <= top) return;
  // Rows above the model's scroll with it: they are the shell's, and a region
  // that started lower would lose every line that leaves it.
  AppendSequence(out, {1, bottom}, 'r');
  MoveTo(out, bottom, 1);
  out.append(static_cast<std::size_t>(frame.scrolls), '\n');
  out += "\x1b[r";
}

void RenderDirtyCells(std::string& out, const Frame& frame, const Placement& placement) {
  if (frame.dirty == nullptr) return;
  const int columns = std::min(kColumns, placement.columns);
  for (int row = 1; row <= kRows; ++row) {
    const int terminal_row = placement.top_row + row - 1;
    if (terminal_row > placement.rows) break;
    AppendDirtyCells(out, terminal_row, frame.image->cells[row - 1], frame.image->erased[row - 1],
                     (*frame.dirty)[row - 1], 0, columns);
  }
}

void RenderCursor(std::string& out, const Frame& frame, const Placement& placement) {
  const ScreenImage& image = *frame.image;
  const int column = frame.cursor_in_pending_wrap ? kColumns : image.cursor_column;
  MoveTo(out, std::clamp(placement.top_row + image.cursor_row - 1, 1, std::max(placement.rows, 1)),
         std::clamp(column, 1, std::clamp(placement.columns, 1, kColumns)));
}

}  // namespace

RenderedFrame RenderFrame(const Frame& frame, const Placement& placement) {
  RenderedFrame rendered;
  if (frame.image == nullptr) return rendered;
  if (frame.cleared) rendered.bytes += "\x1b[H\x1b[2J";
  const std::size_t before_scrolls = rendered.bytes.size();
  RenderScrolls(rendered.bytes, frame, placement);
  if (rendered.bytes.size() > before_scrolls) rendered.scroll_region_end = rendered.bytes.size();
  RenderDirtyCells(rendered.bytes, frame, placement);
  RenderCursor(rendered.bytes, frame, placement);
  return rendered;
}

void MoveTo(std::string& out, int row, int column) { AppendSequence(out, {row, column}, 'H'); }

bool IsBlank(unsigned char code) { return code == ' ' || code == 0; }

void AppendCells(std::string& out, const CellRow& cells, const FlagRow& erased, int from, int to) {
  for (int column = from; column < to;) {
    if (!erased[column]) {
      const int end = SkipFlags(erased, false, column, to);
      AppendGlyphs(out, std::string_view(reinterpret_cast<const char*>(cells.data()) + column,
                                         static_cast<std::size_t>(end - column)));
      column = end;
      continue;
    }
    const int end = SkipFlags(erased, true, column, to);
    AppendControl(out, end - column, 'X');
    if (end < to) AppendControl(out, end - column, 'C');
    column = end;
  }
}

void AppendRowText(std::string& out, const CellRow& cells, const FlagRow& erased, int from, int to,
                   int columns) {
  while (to > from && IsBlank(cells[to - 1])) --to;
  AppendCells(out, cells, erased, from, to);
  // Erasing from a full row's pending wrap would take its last cell.
  if (to - from < columns) out += kEraseToEndOfRow;
}

void AppendDirtyCells(std::string& out, int row, const CellRow& cells, const FlagRow& erased,
                      const FlagRow& dirty, int from, int to) {
  int column = SkipFlags(dirty, false, from, to);
  if (column == to) return;                                // most rows of a frame
  const int tail = SkipFlagsBack(erased, true, from, to);  // from here on every cell is erased
  int cursor = -1;  // the cell the terminal's cursor stands on, when known
  while (column < to) {
    if (!dirty[column]) {
      column = SkipFlags(dirty, false, column, to);
      continue;
    }
    if (column != cursor) MoveTo(out, row, column - from + 1);
    if (column >= tail) {
      out += kEraseToEndOfRow;
      return;
    }
    const int end = SkipFlags(dirty, true, column, tail);
    AppendCells(out, cells, erased, column, end);
    cursor = erased[end - 1] ? -1 : end;  // erases leave the cursor where they began
    column = end;
  }
}

// Rows are mostly ASCII, whose codes are their own UTF-8: eight codes at a
// time while they are. The last few
// go with the ones before them when those eight are ASCII: the ones before
// were written as they are, just before.
char* WriteGlyphs(char* out, std::string_view codes) {
  const char* at = codes.data();
  const char* const end = at + codes.size();
  while (at != end) {
    if (end - at >= 8 && AllPrintableAscii(EightBytes(at))) {
      std::memcpy(out, at, 8);
      at += 8;
      out += 8;
      continue;
    }
    const auto rest = static_cast<std::size_t>(end - at);
    if (rest < 8 && codes.size() >= 8 && AllPrintableAscii(EightBytes(end - 8))) {
      std::memcpy(out - (8 - rest), end - 8, 8);
      return out + rest;
    }
    const auto code = static_cast<unsigned char>(*at++);
    if (IsPrintableAscii(code)) {
      *out++ = static_cast<char>(code);
      continue;
    }
    const std::string& glyph = GlyphOf(code);
    out = std::copy(glyph.begin(), glyph.end(), out);
  }
  return out;
}

void AppendGlyphs(std::string& out, std::string_view codes) {
  const std::size_t start = out.size();
  out.resize(start + codes.size() * kLongestGlyph);
  out.resize(static_cast<std::size_t>(WriteGlyphs(out.data() + start, codes) - out.data()));
}

std::string GlyphText(std::string_view codes) {
  std::string text;
  AppendGlyphs(text, codes);
  return text;
}

}  // namespace terminal
