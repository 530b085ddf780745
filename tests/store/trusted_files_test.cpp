// Which data files a run uses: its own and root's, never another user's file
// or link (one could have been planted in a shared directory), and nothing is
// ever made through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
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

// The data file three directories down, a link at each depth in turn (the
// name itself, or one directory of the path), relative or absolute; then
// each directory of the path in turn given to another user, or opened to
// everyone. The file is used only while every directory is the user's.
TEST_F(UntrustedFileTest, EveryDirectoryOfALinkedPathIsChecked) {
  const std::vector<std::string> real = {"r1", "r1/r2", "r1/r2/r3"};
  for (int depth = 0; depth <= 3; ++depth) {
    for (const bool absolute : {false, true}) {
      for (int changed = 0; changed <= 3; ++changed) {
        SCOPED_TRACE("a link at depth " + std::to_string(depth) +
                     (absolute ? ", absolute" : ", relative") + ", directory " +
                     std::to_string(changed) + " changeable");
        std::filesystem::remove_all(Path("r1"));
        std::filesystem::remove(Path(store::kDataFileName));
        std::filesystem::remove(Path("ln"));
        std::filesystem::create_directories(Path("r1/r2/r3"));
        dir.Write("r1/r2/r3/store.dat", kOld);
        // The way from here, with the directory at depth made a link.
        std::string way = "r1/r2/r3/store.dat";
        if (depth > 0) {
          const std::string parent =
              depth == 1 ? "" : real[static_cast<std::size_t>(depth - 2)] + "/";
          const std::string target = absolute ? Path(real[static_cast<std::size_t>(depth - 1)])
                                              : "r" + std::to_string(depth);
          std::filesystem::create_symlink(target, Path(parent + "ln"));
          way = parent + "ln" + way.substr(real[static_cast<std::size_t>(depth - 1)].size());
        }
        std::filesystem::create_symlink(absolute ? Path(way) : way, Path(store::kDataFileName));
        if (changed > 0) {
          const std::string directory = Path(real[static_cast<std::size_t>(changed - 1)]);
          if (changed % 2 == 1) {
            ASSERT_EQ(chown(directory.c_str(), kOtherUser, kOtherUser), 0);
          } else {
            ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
          }
        }

        const std::string failure = FailureOf(
            [] { store::UpdateDataFile([](const console::Text& now) { return now + "x"; }); });

        if (changed == 0) {
          EXPECT_EQ(failure, "no failure");
          EXPECT_EQ(dir.Read("r1/r2/r3/store.dat"), kOld + "x");
        } else {
          EXPECT_EQ(failure, console::kPathFileAccessError);
          EXPECT_EQ(dir.Read("r1/r2/r3/store.dat"), kOld);
          EXPECT_EQ(testing_support::NamesIn(Path("r1/r2/r3")),
                    std::vector<std::string>{"store.dat"});
        }
      }
    }
  }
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

// Another user swaps the name, again and again, between the user's file and
// his link to a private file of the user's: every run either is refused or
// uses the user's own data file, and the private file is never touched.
TEST_F(UntrustedFileTest, ANameSwappedForALinkIsNeverFollowed) {
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  dir.Write("secret", "the user's secret");
  ASSERT_EQ(chmod(Path("secret").c_str(), 0600), 0);
  WriteDataFile(kOld);
  std::filesystem::create_symlink("secret", Path("evil"));
  GiveAway("evil");

  std::atomic<bool> done = false;
  std::thread swapper([&] {
    for (int swap = 0; swap < 200000 && !done; ++swap)
      renameat2(AT_FDCWD, Path(store::kDataFileName).c_str(), AT_FDCWD, Path("evil").c_str(),
                RENAME_EXCHANGE);
    done = true;
  });
  int used = 0;
  int refused = 0;
  for (int run = 0; run < 300; ++run) {
    std::string loaded;
    const std::string failure = FailureOf([&loaded] { loaded = store::LoadDataFile(); });
    if (failure == "no failure") {
      ++used;
      EXPECT_EQ(loaded.substr(0, 6), kOld.substr(0, 6));
    } else {
      ++refused;
      EXPECT_EQ(failure, console::kPathFileAccessError);
    }
    FailureOf([] { store::UpdateDataFile([](const console::Text& now) { return now; }); });
  }
  done = true;
  swapper.join();
  EXPECT_EQ(dir.Read("secret"), "the user's secret");
  std::cout << "[ race     ] " << used << " runs used the user's file, " << refused
            << " were refused\n";
}

// A directory swapped for another after the check, at any step of a write:
// the write goes on in the directory it checked, wherever that now is, and
// the one swapped in gets nothing, not even a temporary or a lock.
TEST_F(DataFileTest, ADirectorySwappedAtAnyStepOfAWriteGetsNothing) {
  using Call = testing_support::FakeFileSystem::Call;
  for (const Call step :
       {Call::kCreate, Call::kLock, Call::kOpen, Call::kCreateUnique, Call::kWrite, Call::kSync,
        Call::kSetMode, Call::kRename, Call::kSyncDirectory}) {
    SCOPED_TRACE(static_cast<int>(step));
    std::filesystem::remove_all(dir.File("a"));
    std::filesystem::remove_all(dir.File("b"));
    std::filesystem::remove(dir.File(store::kDataFileName));
    std::filesystem::create_directory(dir.File("a"));
    std::filesystem::create_directory(dir.File("b"));
    dir.Write("a/nextdate.dat", kOld);
    std::filesystem::create_symlink("a/nextdate.dat", dir.File(store::kDataFileName));
    bool swapped = false;
    files.before = [&](Call call) {
      if (call != step || swapped) return;
      swapped = true;
      ASSERT_EQ(renameat2(AT_FDCWD, dir.File("a").c_str(), AT_FDCWD, dir.File("b").c_str(),
                          RENAME_EXCHANGE),
                0);
    };
    const std::string failure = FailureOf(
        [] { store::UpdateDataFile([](const console::Text& now) { return now + "x"; }); });
    files.before = nullptr;

    EXPECT_TRUE(swapped);
    // The directory checked, now called b.
    if (failure == "no failure") {
      EXPECT_EQ(dir.Read("b/nextdate.dat"), kOld + "x");
    } else {
      EXPECT_EQ(dir.Read("b/nextdate.dat"), kOld) << failure;
    }
    EXPECT_TRUE(testing_support::NamesIn(dir.File("a")).empty())
        << "made in the directory swapped in: " << testing_support::NamesIn(dir.File("a")).front();
  }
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
