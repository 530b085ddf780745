// The run's services for a test of the console alone: the given terminal,
// with a file system and a clock that such a test has no use for.
#pragma once

#include "platform/posix_file_system.h"
#include "platform/services.h"
#include "platform/terminal.h"
#include "tests/support/fixed_clock.h"

namespace testing_support {

class ConsoleServices {
 public:
  explicit ConsoleServices(platform::Terminal& terminal) : services_(terminal, files_, clock_) {}

 private:
  platform::PosixFileSystem files_;
  FixedClock clock_{platform::LocalDate{}};
  platform::Services services_;
};

}  // namespace testing_support
