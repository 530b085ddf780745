#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include "platform/compat_config.h"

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

// The end of the output is not the exit: a helper that closes it and exits
// a while later is waited for until it has, and its status counts.
TEST(FinishCapture, AHelperThatClosesItsOutputIsWaitedForUntilItExits) {
  struct Case {
    const char* script;
    std::optional<std::string> output;
  };
  const Case cases[] = {
      {"echo done; exec >&-; sleep 0.2", "done\n"},
      {"echo done; exec >&-; sleep 0.2; exit 3", std::nullopt},
  };
  for (const Case& helper : cases) {
    const std::optional<StartedChild> child = StartAndCapture({"sh", "-c", helper.script});
    ASSERT_TRUE(child) << helper.script;
    EXPECT_EQ(FinishCapture(*child, 5000), helper.output) << helper.script;
    EXPECT_EQ(kill(child->pid, 0), -1) << helper.script << ": still there";
  }
}

// This process's soft descriptor limit set for a test and put back after it.
class SoftDescriptorLimit {
 public:
  explicit SoftDescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit wanted = saved_;
    wanted.rlim_cur = std::min(soft, saved_.rlim_max);
    setrlimit(RLIMIT_NOFILE, &wanted);
  }
  ~SoftDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
  SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

rlim_t CurrentSoftLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

// The helper's own view: its descriptor limit, and whether descriptor 100,
// which this process holds open without close-on-exec, reached it.
std::string HelperView() {
  const std::optional<std::string> view = RunAndCapture(
      {"sh", "-c", "ulimit -n; if [ -e /dev/fd/100 ]; then echo inherited; else echo closed; fi"},
      5000);
  return view.value_or("(did not run)");
}

TEST(ChildProcessTest, AHelperStartsWithFewDescriptorsAndNoneInheritedBeyondItsOwnThree) {
  ASSERT_EQ(dup2(STDERR_FILENO, 100), 100);
  struct Case {
    rlim_t own_limit;
    const char* helper_sees;
  };
  const Case cases[] = {
#if PELMO_HAVE_SPAWN_CLOSEFROM
    {4096, "64\nclosed\n"},
    {65, "64\nclosed\n"},
    // A limit already lower than the helper's is not raised.
    {40, "40\nclosed\n"},
#else
    // Without a way to close the rest in the child, the limit stays.
    {4096, "4096\ninherited\n"},
#endif
  };
  for (const Case& c : cases) {
    SoftDescriptorLimit limit(c.own_limit);
    if (CurrentSoftLimit() != c.own_limit)
      GTEST_SKIP() << "the hard limit is below " << c.own_limit;
    EXPECT_EQ(HelperView(), c.helper_sees) << "own limit " << c.own_limit;
    EXPECT_EQ(CurrentSoftLimit(), c.own_limit) << "this process's limit is put back";
  }
  close(100);
}

#if PELMO_HAVE_SCHED_AFFINITY
// "0-14" where a process may run on any of 15 processors.
std::string ProcessorsOf(const std::string& status_file) {
  std::ifstream status(status_file);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Cpus_allowed_list:")) return line.substr(line.find_last_of(" \t") + 1);
  }
  return "(none)";
}

// A helper is started on this process's processor, which this process
// leaves meanwhile; neither stays held after: the helper, well after its
// start, and this process may run where this process could before.
TEST(ChildProcessTest, AHelperAndThisProcessMayRunWhereThisProcessCouldBefore) {
  const std::string before = ProcessorsOf("/proc/self/status");
  const std::optional<std::string> helper = RunAndCapture(
      {"sh", "-c", "sleep 0.2; grep Cpus_allowed_list: /proc/$$/status | cut -f2"}, 5000);
  EXPECT_EQ(helper, before + "\n");
  EXPECT_EQ(ProcessorsOf("/proc/self/status"), before);
}
#endif

}  // namespace
}  // namespace platform
