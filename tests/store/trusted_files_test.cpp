// Which data files a run uses: its own and root's, never another user's file
// or link (one could have been planted in a shared directory), and nothing is
// ever made through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "store/reminder_file.h"
#include "tests/store/data_file_test.h"

namespace {

using store_testing::DataFileTest;
using store_testing::FailureOf;

// No such user needs to exist: only the number is compared.
constexpr uid_t kOtherUser = 4242;

const std::string kOld = "\x01\x0f\x60\x02\x03\x60" + std::string("old alarms");

// Every operation that opens the data file, each of which must refuse it.
const std::vector<std::pair<const char*, std::function<void()>>> kOpeners = {
    {"probe", [] { store::ProbeDataFile(); }},
    {"load", [] { store::LoadDataFile(); }},
    {"save", [] { store::SaveDataFile("222222"); }},
    {"update", [] { store::UpdateDataFile([](const console::Text& now) { return now + "x"; }); }},
};

class UntrustedFileTest : public DataFileTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  }
  std::string Path(const std::string& name) const { return dir.File(name); }
  void GiveAway(const std::string& name) const {
    ASSERT_EQ(lchown(Path(name).c_str(), kOtherUser, kOtherUser), 0);
  }

  void ExpectRefusedAndUnchanged(const std::string& target) {
    for (const auto& [name, open] : kOpeners) {
      SCOPED_TRACE(name);
      EXPECT_EQ(FailureOf(open), console::kPathFileAccessError);
      EXPECT_EQ(dir.Read(target), kOld);
    }
  }
};

TEST_F(UntrustedFileTest, AnotherUsersFileIsNotUsed) {
  WriteDataFile(kOld);
  GiveAway(store::kDataFileName);
  ExpectRefusedAndUnchanged(store::kDataFileName);
}

TEST_F(UntrustedFileTest, AnotherUsersLinkIsNotFollowed) {
  dir.Write("mine", kOld);
  std::filesystem::create_symlink("mine", Path(store::kDataFileName));
  GiveAway(store::kDataFileName);
  ExpectRefusedAndUnchanged("mine");
  EXPECT_TRUE(std::filesystem::is_symlink(Path(store::kDataFileName)));
}

TEST_F(UntrustedFileTest, ALinkToAnotherUsersFileIsNotFollowed) {
  dir.Write("theirs", kOld);
  GiveAway("theirs");
  std::filesystem::create_symlink("theirs", Path(store::kDataFileName));
  ExpectRefusedAndUnchanged("theirs");
}

// Root's own file, as an administrator may have put it there, serves any user.
TEST_F(UntrustedFileTest, RootsFileServesAnotherUser) {
  WriteDataFile(kOld);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
    _exit(FailureOf([] { EXPECT_EQ(store::LoadDataFile(), kOld); }) == "no failure" ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the load failed as another user";
}

// A link that leads nowhere would make its target wherever it points.
TEST_F(DataFileTest, NothingIsMadeThroughALink) {
  std::filesystem::create_directory(dir.File("elsewhere"));
  std::filesystem::create_symlink("elsewhere/made", dir.File(store::kDataFileName));
  for (const auto& [name, open] : kOpeners) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FailureOf(open), console::kPathFileAccessError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere/made")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(store::kDataFileName)));
  }
}

}  // namespace
