// The writers' lock: a file only the user can open, so that no one else can
// hold a run up; a wait that says so, ends at Ctrl+C and gives up in time;
// an exclusive create where the file system has no locks.
#include "store/writer_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "store/reminder_file.h"
#include "tests/store/data_file_test.h"

namespace {

using store_testing::DataFileTest;
using store_testing::FailureOf;
using Call = testing_support::FakeFileSystem::Call;

constexpr const char* kLockFile = "nextdate.dat.pelmo-lock";
constexpr const char* kHeldFile = "nextdate.dat.pelmo-held";
constexpr const char* kWaitNotice = "Waiting for another run of PelmO to finish";

// A lock held by another open of the file, as another run holds it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

class WriterLockTest : public DataFileTest {
 protected:
  WriterLockTest() {
    WriteDataFile("111111");
    store::SaveDataFile("111111");  // makes the lock file
    // Pauses that end at once: the wait is counted, not timed.
    terminal.end_of_input_after_script = false;
  }

  // A save on an attached console, as a command makes it.
  std::string AttendedSave() {
    const console::Attachment console;
    return FailureOf([] { store::SaveDataFile("222222"); });
  }
};

TEST_F(WriterLockTest, TheLockFileIsTheUsersAlone) {
  struct stat status {};
  ASSERT_EQ(stat(dir.File(kLockFile).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
}

// Anyone may open the directory: its lock no longer holds a run up.
TEST_F(WriterLockTest, ALockOfTheDirectoryHoldsNothingUp) {
  HeldLock directory(dir.path());
  ASSERT_TRUE(directory.held());
  EXPECT_EQ(AttendedSave(), "no failure");
  EXPECT_EQ(DataFileBytes(), "222222");
}

TEST_F(WriterLockTest, AWaitSaysSoAndGivesUpWithTheFileUnchanged) {
  HeldLock other_run(dir.File(kLockFile));
  ASSERT_TRUE(other_run.held());
  EXPECT_EQ(AttendedSave(), console::kPermissionDenied);
  EXPECT_EQ(terminal.ShownRow(1), kWaitNotice);
  EXPECT_EQ(DataFileBytes(), "111111");
}

TEST_F(WriterLockTest, CtrlCEndsTheWait) {
  HeldLock other_run(dir.File(kLockFile));
  ASSERT_TRUE(other_run.held());
  for (int pause = 0; pause < 20; ++pause) terminal.Type("");
  terminal.Type("\x03");
  EXPECT_THROW(AttendedSave(), console::Break);
  EXPECT_EQ(DataFileBytes(), "111111");
}

// Another user's file in its place could be held by them.
TEST_F(WriterLockTest, ALockFileOthersMayOpenIsRefused) {
  ASSERT_EQ(chmod(dir.File(kLockFile).c_str(), 0644), 0);
  EXPECT_EQ(AttendedSave(), console::kPathFileAccessError);
  EXPECT_EQ(DataFileBytes(), "111111");
}

// Without locks, an exclusive create stands for one; it goes at the end.
TEST_F(WriterLockTest, WithoutLocksAnExclusiveFileIsTheLock) {
  files.Fail(Call::kLock, ENOLCK);
  EXPECT_EQ(AttendedSave(), "no failure");
  EXPECT_EQ(DataFileBytes(), "222222");
  EXPECT_FALSE(dir.Exists(kHeldFile));
}

TEST_F(WriterLockTest, WithoutLocksADeadRunsFileIsTakenOver) {
  files.Fail(Call::kLock, ENOLCK);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  dir.Write(kHeldFile, std::to_string(gone) + "\n");
  EXPECT_EQ(AttendedSave(), "no failure");
  EXPECT_EQ(DataFileBytes(), "222222");
  EXPECT_FALSE(dir.Exists(kHeldFile));
}

TEST_F(WriterLockTest, WithoutLocksALiveRunsFileIsWaitedFor) {
  files.Fail(Call::kLock, ENOLCK);
  dir.Write(kHeldFile, std::to_string(getppid()) + "\n");
  EXPECT_EQ(AttendedSave(), console::kPermissionDenied);
  EXPECT_EQ(DataFileBytes(), "111111");
  EXPECT_TRUE(dir.Exists(kHeldFile));
}

// Where the directory takes no new file the data file itself is locked.
TEST_F(WriterLockTest, WhereNoLockFileCanBeMadeTheDataFileIsLocked) {
  std::filesystem::remove(dir.File(kLockFile));
  files.Fail(Call::kCreate, EACCES);
  files.Fail(Call::kCreateUnique, EACCES);
  HeldLock other_run(dir.File(store::kDataFileName));
  ASSERT_TRUE(other_run.held());
  EXPECT_EQ(AttendedSave(), console::kPermissionDenied);
  EXPECT_EQ(DataFileBytes(), "111111");
}

}  // namespace
