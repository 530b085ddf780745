#include "terminal/frame_writer.h"

#include <algorithm>

#include "terminal/code_page.h"

namespace terminal {

namespace {


void RenderScrolls(std::string& out, int scrolls, const Placement& placement) {
  const int top = placement.top_row;
  const int bottom = std::min(top + kWindowRows - 1, placement.rows);
  if (scrolls <= 0 || bottom <= top) return;
  out += "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
  MoveTo(out, bottom, 1);
  // More line feeds than the region has rows change nothing more.
  out.append(std::min(scrolls, bottom - top + 1), '\n');
  out += "\x1b[r";
}

void RenderDirtyCells(std::string& out, const Frame& frame, const Placement& placement) {
  if (frame.dirty == nullptr) return;
  const int columns = std::min(kColumns, placement.columns);
  for (int row = 1; row <= kRows; ++row) {
    const int terminal_row = placement.top_row + row - 1;
    if (terminal_row > placement.rows) break;
    const auto& dirty = (*frame.dirty)[row - 1];
    const auto& cells = frame.image->cells[row - 1];
    bool in_run = false;
    for (int column = 1; column <= columns; ++column) {
      if (!dirty[column - 1]) {
        in_run = false;
        continue;
      }
      if (!in_run) MoveTo(out, terminal_row, column);
      in_run = true;
      out += GlyphOf(cells[column - 1]);
    }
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
  RenderScrolls(rendered.bytes, frame.scrolls, placement);
  rendered.scroll_region_end = rendered.bytes.size();
  RenderDirtyCells(rendered.bytes, frame, placement);
  RenderCursor(rendered.bytes, frame, placement);
  return rendered;
}

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

std::string GlyphText(std::string_view codes) {
  std::string text;
  for (char code : codes) text += GlyphOf(static_cast<unsigned char>(code));
  return text;
}

}  // namespace terminal
