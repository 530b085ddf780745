// Runs one command entry against real files in a fresh directory, with a
// scripted terminal and a fixed date.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/services.h"
#include "store/reminder_file.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Keeps what the user saw at each bell: the last frame shown, or the
// starting screen when nothing had been shown yet.
class BellWatchingTerminal : public ScriptedTerminal {
 public:
  void Bell() override;
  std::vector<platform::ScreenImage> screens_at_bells;
};

// A row of an image, 1-based, trailing blanks dropped.
std::string RowText(const platform::ScreenImage& image, int row);

class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture();
  ~CommandFixture() override;

  // Runs entry on a console::Attachment of the installed terminal to the end
  // of the run, which unwinds to here as it does to app::Run, so that
  // `terminal.shown` is the final screen. Gives the empty text when the run
  // ended through EndProgram, else the failure's message; other ends
  // (console::Break, console::InputEnd) are thrown on.
  std::string Run(const std::function<void()>& entry);

  // The data file in the test directory.
  void WriteDataFile(const std::string& bytes) const { dir.Write(store::kDataFileName, bytes); }
  std::string ReadDataFile() const { return dir.Read(store::kDataFileName); }
  bool DataFileExists() const { return dir.Exists(store::kDataFileName); }

  TempDir dir;
  BellWatchingTerminal terminal;
  FixedClock clock{platform::LocalDate{12, 25, 1995}};
  platform::PosixFileSystem file_system;
  // A test that needs another service installs its own over these.
  platform::Services services{terminal, file_system, clock};

 private:
  std::filesystem::path previous_directory_;
};

}  // namespace testing_support
