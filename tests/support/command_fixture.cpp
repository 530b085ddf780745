/*
 * Moves each test into its own temporary directory and runs a command there to its end, giving
 * back as text how the run ended.
 */
#include "tests/support/command_fixture.h"

#include "console/console.h"

namespace testing_support {

void BellWatchingTerminal::Bell() {
  screens_at_bells.push_back(frames > 0 ? shown : ReadBack());
  ScriptedTerminal::Bell();
}

std::string RowText(const platform::ScreenImage& image, int row) {
  const auto& cells = image.cells[static_cast<std::size_t>(row - 1)];
  std::string text(cells.begin(), cells.end());
  // A blank row finds no character: npos + 1 wraps to 0, and the empty text comes back.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

CommandFixture::CommandFixture() : previous_directory_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir.path());
}

// The body runs before the members go, so the process has left the directory when dir is
// destroyed.
CommandFixture::~CommandFixture() { std::filesystem::current_path(previous_directory_); }

std::string CommandFixture::Run(const std::function<void()>& entry) {
  // Ends however the run stops, a Break or the end of input included.
  const console::Attachment console;
  try {
    entry();
    // This marks the test failed without leaving Run, which still gives the empty text.
    ADD_FAILURE() << "the command returned instead of ending the run";
  } catch (const console::ProgramEnd&) {
  } catch (const console::Failure& failure) {
    return failure.message;
  }
  return "";
}

}  // namespace testing_support
