// The writers' lock: a file only the user can open, so that no one else can
// hold a run up; a wait that blocks in the lock, says so, ends at Ctrl+C
// where keys are taken, and gives up in time with the file named; the data
// file itself locked where it has other names; an exclusive create where the
// file system has no locks.
#include "store/writer_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/failure.h"
#include "store/held_file.h"
#include "store/lock_wait.h"
#include "store/reminder_file.h"
#include "tests/store/data_file_test.h"

namespace {

using store_testing::DataFileTest;
using store_testing::FailureOf;
using Call = testing_support::FakeFileSystem::Call;

constexpr const char* kLockFile = "nextdate.dat.pelmo-lock";
constexpr const char* kHeldFile = "nextdate.dat.pelmo-held";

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

// What the wait showed; Ctrl+C typed at the given pause.
class RecordedWait final : public store::LockWait {
 public:
  explicit RecordedWait(bool takes_keys) : takes_keys_(takes_keys) {}
  void Notice() override { ++notices; }
  bool TakesKeys() override { return takes_keys_; }
  void Pause(int milliseconds) override {
    paused_ms += milliseconds;
    if (++pauses == break_at) throw console::Break{};
  }

  int notices = 0;
  int pauses = 0;
  int paused_ms = 0;
  int break_at = -1;

 private:
  bool takes_keys_;
};

class WriterLockTest : public DataFileTest {
 protected:
  WriterLockTest() {
    WriteDataFile("111111");
    store::SaveDataFile("111111");  // makes the lock file
    // A wait for a held lock ends at once, its time counted.
    files.lock_waits_counted = true;
  }

  console::Failure FailedSave() {
    try {
      store::SaveDataFile("222222");
    } catch (const console::Failure& failure) {
      return failure;
    }
    return console::Failure{"no failure", console::SourceLocation::current()};
  }

  // A save while another run holds the lock file as it is now: it must land.
  // Gives the lock file's status after it.
  struct stat SaveBesideTheHeldLockFile() {
    HeldLock other_run(dir.File(kLockFile));
    EXPECT_TRUE(other_run.held());
    EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), "no failure");
    EXPECT_EQ(DataFileBytes(), "222222");
    struct stat status {};
    EXPECT_EQ(stat(dir.File(kLockFile).c_str(), &status), 0);
    return status;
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
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), "no failure");
  EXPECT_EQ(DataFileBytes(), "222222");
}

// Where no key can end it (cron, a pipe), the wait blocks in the lock for
// the whole minute: a notice after a second, then the report, naming the
// file and why.
TEST_F(WriterLockTest, AnUnattendedWaitBlocksSaysSoAndGivesUpNamingTheFile) {
  HeldLock other_run(dir.File(kLockFile));
  ASSERT_TRUE(other_run.held());
  RecordedWait wait(false);
  const store::LockWaitShown shown(wait);
  const console::Failure failure = FailedSave();
  EXPECT_EQ(failure.message, console::kPermissionDenied);
  EXPECT_EQ(failure.file, dir.File(store::kDataFileName));
  EXPECT_NE(failure.cause.find("lock"), std::string::npos) << failure.cause;
  EXPECT_EQ(wait.notices, 1);
  EXPECT_EQ(wait.pauses, 0) << "no key wait where no one may type";
  EXPECT_EQ(files.lock_waited_ms, 60000);
  EXPECT_EQ(DataFileBytes(), "111111");
}

// Where keys are taken, the wait blocks in short spells and looks at the
// keys between them; Ctrl+C ends it.
TEST_F(WriterLockTest, AnAttendedWaitLooksAtTheKeysAndCtrlCEndsIt) {
  HeldLock other_run(dir.File(kLockFile));
  ASSERT_TRUE(other_run.held());
  RecordedWait wait(true);
  wait.break_at = 20;
  const store::LockWaitShown shown(wait);
  EXPECT_THROW(store::SaveDataFile("222222"), console::Break);
  EXPECT_EQ(wait.notices, 1);
  EXPECT_EQ(wait.paused_ms, 0) << "the time is spent in the lock, not in the key wait";
  EXPECT_EQ(files.lock_waited_ms, 20 * 200);
  EXPECT_EQ(DataFileBytes(), "111111");
}

TEST_F(WriterLockTest, ALockReleasedInTimeIsTaken) {
  files.lock_waits_counted = false;
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t other = fork();
  if (other == 0) {
    HeldLock other_run(dir.File(kLockFile));
    const char byte = other_run.held() ? 'y' : 'n';
    if (write(held[1], &byte, 1) != 1) _exit(1);
    usleep(100000);
    _exit(0);
  }
  close(held[1]);
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  close(held[0]);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), "no failure");
  waitpid(other, nullptr, 0);
  EXPECT_EQ(DataFileBytes(), "222222");
}

// The user's own lock file that others may open (made by hand, or under
// another umask) is replaced by one the user alone can open: a run that
// holds the old one holds no one up.
TEST_F(WriterLockTest, ALockFileOthersMayOpenIsReplaced) {
  ASSERT_EQ(chmod(dir.File(kLockFile).c_str(), 0644), 0);
  EXPECT_EQ(SaveBesideTheHeldLockFile().st_mode & 07777, 0600u);
}

// Another user's lock file, even one only they may open, is never waited
// for: the data file itself is locked instead.
TEST_F(WriterLockTest, AnotherUsersLockFileIsPassedBy) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(chown(dir.File(kLockFile).c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.File(kLockFile).c_str(), 0600), 0);
  EXPECT_EQ(SaveBesideTheHeldLockFile().st_uid, 65534u) << "another user's file is left as it is";
}

// Two names of one file in two directories have two lock files; the lock
// on the file itself is the one they share.
TEST_F(WriterLockTest, HardLinksInTwoDirectoriesShareOneLock) {
  std::filesystem::create_directory(dir.File("b"));
  std::filesystem::create_hard_link(dir.File(store::kDataFileName),
                                    dir.File("b/" + std::string(store::kDataFileName)));
  HeldLock run_through_the_other_name(dir.File(store::kDataFileName));
  ASSERT_TRUE(run_through_the_other_name.held());
  std::filesystem::current_path(dir.File("b"));
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPermissionDenied);
  EXPECT_EQ(DataFileBytes(), "111111");
}

// Without locks, an exclusive create stands for one; it goes at the end.
TEST_F(WriterLockTest, WithoutLocksAnExclusiveFileIsTheLock) {
  files.Fail(Call::kLock, ENOLCK);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), "no failure");
  EXPECT_EQ(DataFileBytes(), "222222");
  EXPECT_FALSE(dir.Exists(kHeldFile));
}

// The held file of a run of this machine, boot and namespace.
std::string HeldBy(int process, std::uint64_t start) {
  platform::RunName run = store_testing::SystemFiles().ThisRun();
  run.process = process;
  run.start = start;
  return store::HeldFileLine(run);
}

// A holder shown gone (no such process, or its number another's since) is
// taken over at once; one shown alive is waited for, and the wait gives up.
TEST_F(WriterLockTest, WithoutLocksAHeldFileOfThisMachineIsJudgedByItsHolder) {
  files.Fail(Call::kLock, ENOLCK);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const int parent = getppid();
  const std::uint64_t started = store_testing::SystemFiles().ProcessStart(parent);
  ASSERT_NE(started, 0u);
  const struct {
    const char* name;
    std::string held;
    bool taken;
  } cases[] = {
      {"a run that is gone", HeldBy(gone, 12345), true},
      {"its number another process's", HeldBy(parent, started + 1), true},
      {"a live run", HeldBy(parent, started), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDataFile("111111");
    dir.Write(kHeldFile, c.held);
    RecordedWait wait(false);
    const store::LockWaitShown shown(wait);
    EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }),
              c.taken ? "no failure" : std::string(console::kPermissionDenied));
    EXPECT_EQ(wait.paused_ms, c.taken ? 0 : 60000);
    EXPECT_EQ(DataFileBytes(), c.taken ? "222222" : "111111");
    EXPECT_EQ(dir.Exists(kHeldFile), !c.taken);
    std::filesystem::remove(dir.File(kHeldFile));
  }
  EXPECT_EQ(testing_support::NamesIn(dir.path()),
            (std::vector<std::string>{"nextdate.dat", kLockFile}));
}

// One whose holder cannot be shown alive or dead (another machine, another
// pid namespace, an empty file a crash left, a torn one) is taken over once
// it has stood unchanged for ten seconds.
TEST_F(WriterLockTest, WithoutLocksAnUnprovableHeldFileIsTakenOverInTime) {
  files.Fail(Call::kLock, ENOLCK);
  platform::RunName elsewhere = store_testing::SystemFiles().ThisRun();
  elsewhere.namespace_ = "pid:[1]";
  const std::string whole = HeldBy(getppid(), 1);
  for (const std::string& held :
       {store::HeldFileLine(elsewhere), std::string(), whole.substr(0, whole.size() - 5)}) {
    SCOPED_TRACE(held);
    WriteDataFile("111111");
    dir.Write(kHeldFile, held);
    RecordedWait wait(false);
    const store::LockWaitShown shown(wait);
    EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), "no failure");
    EXPECT_GE(wait.paused_ms, 10000);
    EXPECT_LE(wait.paused_ms, 10100);
    EXPECT_EQ(DataFileBytes(), "222222");
    EXPECT_FALSE(dir.Exists(kHeldFile));
  }
}

// The held lock is a directory made whole under the run's own name, a file
// in it naming its holder, then renamed into place (which a server decides,
// as an exclusive create through sshfs is not), all synced before the run
// goes on; where no directory can be made, a file of its own.
TEST_F(WriterLockTest, WithoutLocksTheHeldFileNamesItsHolderAndIsSynced) {
  files.Fail(Call::kLock, ENOLCK);
  const std::string line = store::HeldFileLine(store_testing::SystemFiles().ThisRun());
  for (const bool directories : {true, false}) {
    SCOPED_TRACE(directories ? "a directory" : "no directory here");
    // A copy: the same faults, its own record of calls.
    testing_support::FakeFileSystem no_directories = files;
    if (!directories) no_directories.Fail(Call::kMakeDirectory, EPERM);
    const platform::Services on_it(terminal, no_directories, clock);
    no_directories.calls.clear();
    std::string seen;
    store::UpdateDataFile([&](const console::Text& now) {
      seen = dir.Read(directories ? std::string(kHeldFile) + "/holder" : kHeldFile);
      return now;
    });
    EXPECT_EQ(seen, line);
    EXPECT_EQ(store::HolderOf(seen, store_testing::SystemFiles()), store::Holder::kAlive);
    const std::vector<std::string> made =
        directories ? std::vector<std::string>{"mkdir", "create",  "write",  "sync",
                                               "close", "syncdir", "rename", "syncdir"}
                    : std::vector<std::string>{"create", "write", "sync", "close", "syncdir"};
    auto first = std::find(no_directories.calls.begin(), no_directories.calls.end(), made.front());
    if (!directories) first = std::find(first, no_directories.calls.end(), "create");
    ASSERT_NE(first, no_directories.calls.end());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(made.size())), made);
    EXPECT_FALSE(dir.Exists(kHeldFile));
  }
}

// Under the held lock another machine may have written the file since this
// one's client last saw it: its mode is set, by name, so that the client's
// cache of its size goes before the read. Under flock nothing is asked.
TEST_F(WriterLockTest, UnderTheHeldLockTheDataFileSizeIsAskedOfTheServer) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "the held lock" : "flock");
    files.locks_stay_here = held;
    files.calls.clear();
    store::UpdateDataFile([](const console::Text& now) { return now + "2"; });
    const auto open = std::find(files.calls.begin(), files.calls.end(), "open ro");
    ASSERT_NE(open, files.calls.end());
    const auto read = std::find(open, files.calls.end(), "read");
    const bool asked =
        std::find(open, read, std::string("mode of ") + store::kDataFileName) != read;
    EXPECT_EQ(asked, held);
    EXPECT_EQ(DataFileBytes(), held ? "1111112" : "11111122");
  }
}

// A file system whose locks stay on one machine (sshfs, NFS without a lock
// manager) gets the held file, as one without locks does.
TEST_F(WriterLockTest, WhereLocksStayOnOneMachineTheHeldFileIsTheLock) {
  files.locks_stay_here = true;
  dir.Write(kHeldFile, HeldBy(getppid(), store_testing::SystemFiles().ProcessStart(getppid())));
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPermissionDenied);
  EXPECT_EQ(DataFileBytes(), "111111");
  // The directory the run made to rename into place goes when it gives up.
  for (const auto& entry : std::filesystem::directory_iterator(dir.File(".")))
    EXPECT_EQ(entry.path().filename().string().find("-new-"), std::string::npos) << entry.path();
}

// Where the directory takes no new file the data file itself is locked.
TEST_F(WriterLockTest, WhereNoLockFileCanBeMadeTheDataFileIsLocked) {
  std::filesystem::remove(dir.File(kLockFile));
  files.Fail(Call::kCreate, EACCES);
  files.Fail(Call::kCreateUnique, EACCES);
  HeldLock other_run(dir.File(store::kDataFileName));
  ASSERT_TRUE(other_run.held());
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPermissionDenied);
  EXPECT_EQ(DataFileBytes(), "111111");
}

}  // namespace
