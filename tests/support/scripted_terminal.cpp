/*
 * Plays a terminal from memory: the starting image is prepared before the run, Read hands out the
 * queued chunks, and what the program shows or prints is kept for the test to look at.
 */
#include "tests/support/scripted_terminal.h"

#include <algorithm>

namespace testing_support {

void ScriptedTerminal::StartWithRow(int row, const std::string& text, int cursor_row) {
  auto& cells = start_.cells[row - 1];
  for (std::size_t i = 0; i < text.size() && i < cells.size(); ++i)
    cells[i] = static_cast<unsigned char>(text[i]);
  // With 80 cells in a row, 100 bytes leave 20 past the last column and a window at least 100
  // wide.
  if (text.size() > cells.size()) {
    start_.past_last_column[row - 1] = text.substr(cells.size());
    start_.window_columns = std::max(start_.window_columns, static_cast<int>(text.size()));
  }
  start_.cursor_row = cursor_row;
  start_.cursor_column = 1;
}

void ScriptedTerminal::Show(const platform::Frame& frame) {
  shown = *frame.image;
  ++frames;
}

void ScriptedTerminal::PrintLines(const std::vector<std::string>& rows) {
  printed.insert(printed.end(), rows.begin(), rows.end());
}

std::optional<std::string> ScriptedTerminal::Read(int /*timeout_ms*/) {
  ++reads;
  // The timeout is not waited out: an empty queue answers at once, with nullopt for the end of
  // input or an empty string for a timeout.
  if (input_.empty()) {
    if (end_of_input_after_script) return std::nullopt;
    return std::string();
  }
  std::string chunk = input_.front();
  input_.pop_front();
  return chunk;
}

std::string ScriptedTerminal::ShownRow(int row) const {
  const auto& cells = shown.cells[row - 1];
  std::string text(cells.begin(), cells.end());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace testing_support
