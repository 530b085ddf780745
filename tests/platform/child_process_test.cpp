#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Helper {
  const char* name;
  const char* script;
};

// A helper past its deadline is killed and reaped, whether it keeps its
// output open or closes it and lingers: the run waits for no more than the
// deadline (with room for a loaded machine), never for the helper.
TEST(FinishCapture, AHelperPastItsDeadlineIsKilled) {
  const Helper helpers[] = {
      {"keeps its output open", "echo partial; exec sleep 30"},
      {"closes its output and lingers", "echo done; exec >&-; exec sleep 30"},
  };
  for (const Helper& helper : helpers) {
    const std::optional<StartedChild> child = StartAndCapture({"sh", "-c", helper.script});
    ASSERT_TRUE(child) << helper.name;
    const auto start = Clock::now();
    EXPECT_EQ(FinishCapture(*child, 200), std::nullopt) << helper.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << helper.name;
    EXPECT_EQ(kill(child->pid, 0), -1) << helper.name << ": still there";
    EXPECT_EQ(errno, ESRCH) << helper.name;
  }
}

TEST(FinishCapture, AHelperThatEndsInTimeGivesItsOutput) {
  const std::optional<StartedChild> child = StartAndCapture({"sh", "-c", "echo hello"});
  ASSERT_TRUE(child);
  EXPECT_EQ(FinishCapture(*child, 5000), "hello\n");
  const std::optional<StartedChild> failing = StartAndCapture({"sh", "-c", "echo no; exit 3"});
  ASSERT_TRUE(failing);
  EXPECT_EQ(FinishCapture(*failing, 5000), std::nullopt);
}

}  // namespace
}  // namespace platform
