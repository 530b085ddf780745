#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/compat_config.h"

namespace platform {
namespace {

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

}  // namespace
}  // namespace platform
