// A fixture for the data file operations on real files: each test runs in a
// fresh directory, through a FakeFileSystem over the POSIX one, and gets its
// working directory back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "console/failure.h"
#include "platform/posix_file_system.h"
#include "platform/services.h"
#include "store/reminder_file.h"
#include "tests/support/expect_failure.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/temp_dir.h"

namespace store_testing {

// A data file of 20 bytes: both due dates and 14 bytes after them.
inline const std::string kTwentyBytes = std::string{1, 15, 96, 2, 3, 96} + "ABCDEFGHIJKLMN";

inline platform::PosixFileSystem& SystemFiles() {
  static platform::PosixFileSystem files;
  return files;
}

using testing_support::FailureOf;

class DataFileTest : public ::testing::Test {
 protected:
  DataFileTest() : saved_directory_(std::filesystem::current_path()), files(SystemFiles()) {
    std::filesystem::current_path(dir.path());
  }
  ~DataFileTest() override { std::filesystem::current_path(saved_directory_); }

  void WriteDataFile(const std::string& bytes) const { dir.Write(store::kDataFileName, bytes); }
  std::string DataFileBytes() const { return dir.Read(store::kDataFileName); }
  bool DataFileExists() const { return dir.Exists(store::kDataFileName); }

 private:
  std::filesystem::path saved_directory_;

 protected:
  testing_support::TempDir dir;
  testing_support::FakeFileSystem files;
  testing_support::ScriptedTerminal terminal;
  testing_support::FixedClock clock{platform::LocalDate{12, 25, 1995}};
  platform::Services services{terminal, files, clock};
};

}  // namespace store_testing
