#include "platform/services.h"

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_terminal.h"

namespace {

struct ServiceSet {
  testing_support::ScriptedTerminal terminal;
  platform::PosixFileSystem files;
  testing_support::FixedClock clock{platform::LocalDate{12, 25, 1995}};
};

TEST(ServicesTest, AnInnerInstallHidesTheOuterUntilItEnds) {
  ServiceSet outer_set;
  ServiceSet inner_set;
  const platform::Services outer(outer_set.terminal, outer_set.files, outer_set.clock);
  {
    const platform::Services inner(inner_set.terminal, inner_set.files, inner_set.clock);
    EXPECT_EQ(&platform::InstalledTerminal(), &inner_set.terminal);
    EXPECT_EQ(&platform::InstalledFileSystem(), &inner_set.files);
    EXPECT_EQ(&platform::InstalledClock(), &inner_set.clock);
  }
  EXPECT_EQ(&platform::InstalledTerminal(), &outer_set.terminal);
  EXPECT_EQ(&platform::InstalledFileSystem(), &outer_set.files);
  EXPECT_EQ(&platform::InstalledClock(), &outer_set.clock);
}

// Nothing falls back to the real disk or clock.
TEST(ServicesDeathTest, ReachingAServiceNothingInstalledStopsTheProgram) {
#if PELMO_UNDER_EMULATOR
  GTEST_SKIP() << "the death test runs the test program again, which qemu-user cannot start";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(platform::InstalledTerminal(), "no terminal installed");
  EXPECT_DEATH(platform::InstalledFileSystem(), "no file system installed");
  EXPECT_DEATH(platform::InstalledClock(), "no clock installed");
}

}  // namespace
