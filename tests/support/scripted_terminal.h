// A terminal for unit tests: a given starting screen, scripted input, and a
// record of every frame and bell.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace testing_support {

class ScriptedTerminal : public platform::Terminal {
 public:
  ScriptedTerminal() = default;
  explicit ScriptedTerminal(const platform::ScreenImage& start) : start_(start) {}

  // Puts text on a row of the starting screen (1-based) and the cursor below;
  // text past column 80 stands past the screen in a window that wide.
  void StartWithRow(int row, const std::string& text, int cursor_row);
  // The starting screen was read from a window this wide.
  void StartInWindowOf(int columns) { start_.window_columns = columns; }

  // The starting screen is one that could not be read back.
  void StartUnread() { start_.cells_read = false; }

  // Queues bytes that one Read gives; an empty chunk is a read that times out.
  void Type(const std::string& bytes) { input_.push_back(bytes); }
  // After the queued input, Read reports the end of input.
  bool end_of_input_after_script = true;
  bool interactive = true;
  // Whether Ctrl+Z stops the program; how often it did.
  bool suspendable = false;
  int suspends = 0;

  platform::ScreenImage ReadBack() override { return start_; }
  bool CellsReadable() override { return start_.cells_read; }
  void Show(const platform::Frame& frame) override;
  void PrintLines(const std::vector<std::string>& rows) override;
  void Bell() override { ++bells; }
  std::optional<std::string> Read(int timeout_ms) override;
  void DiscardTypeahead() override { ++discards; }
  bool Suspend() override {
    if (suspendable) ++suspends;
    return suspendable;
  }
  bool Interactive() const override { return interactive; }
  bool OutputIsTerminal() const override { return interactive; }

  // The last image shown, and its text row by row.
  platform::ScreenImage shown;
  std::string ShownRow(int row) const;  // trailing blanks dropped
  int frames = 0;
  int bells = 0;
  int discards = 0;
  int reads = 0;
  std::vector<std::string> printed;

 private:
  platform::ScreenImage start_;
  std::deque<std::string> input_;
};

}  // namespace testing_support
