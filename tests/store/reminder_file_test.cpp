#include "store/reminder_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/failure.h"
#include "store/records.h"
#include "tests/store/data_file_test.h"
#include "tests/support/data_file_bytes.h"

namespace {

using store_testing::DataFileTest;
using store_testing::FailureOf;
using Call = testing_support::FakeFileSystem::Call;
using testing_support::NamesIn;

const std::string kTwentyBytes = std::string{1, 15, 96, 2, 3, 96} + "ABCDEFGHIJKLMN";

// Every byte value, so that nothing is taken for a terminator or a line end.
std::string AllByteValues() {
  std::string bytes;
  for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  return bytes;
}

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

TEST_F(DataFileTest, ProbeCreatesAnAbsentFileEmpty) {
  EXPECT_EQ(store::ProbeDataFile(), 0);
  EXPECT_TRUE(DataFileExists());
  EXPECT_EQ(DataFileBytes(), "");
  EXPECT_EQ(files.calls, (std::vector<std::string>{"create", "close", "open rw", "close"}));
}

TEST_F(DataFileTest, ProbeGivesTheLengthAndLeavesTheFile) {
  WriteDataFile(kTwentyBytes);
  EXPECT_EQ(store::ProbeDataFile(), 20);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
}

TEST_F(DataFileTest, LoadGivesExactlyTheFilesBytes) {
  WriteDataFile(AllByteValues());
  EXPECT_EQ(store::LoadDataFile(), AllByteValues());
  WriteDataFile("");
  EXPECT_EQ(store::LoadDataFile(), "");
}

TEST_F(DataFileTest, LengthsAroundTheLoadLimit) {
  WriteDataFile(std::string(32767, 'x'));
  EXPECT_EQ(store::LoadDataFile().size(), 32767u);

  WriteDataFile(std::string(32768, 'x'));
  EXPECT_EQ(store::ProbeDataFile(), 32768);
  int open_before = OpenDescriptorCount();
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), console::kOverflow);
  EXPECT_EQ(OpenDescriptorCount(), open_before) << "the failed load left the file open";
}

TEST_F(DataFileTest, SaveNeverShortensTheFile) {
  WriteDataFile(kTwentyBytes);
  store::SaveDataFile("111111");
  EXPECT_EQ(DataFileBytes(), "111111" + kTwentyBytes.substr(6));
}

TEST_F(DataFileTest, SaveOfTheLoadedContentWithARecordAppended) {
  WriteDataFile(kTwentyBytes);
  const std::string record = testing_support::Record(5, 12, 95, "Mom's Birthday");
  store::SaveDataFile(store::LoadDataFile() + record);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes + record);
}

TEST_F(DataFileTest, SaveOfTheEmptyContentWritesNothing) {
  WriteDataFile(kTwentyBytes);
  store::SaveDataFile("");
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);

  std::filesystem::remove(dir.File(store::kDataFileName));
  store::SaveDataFile("");
  EXPECT_TRUE(DataFileExists());
  EXPECT_EQ(DataFileBytes(), "");
}

TEST_F(DataFileTest, DeleteRemovesTheFile) {
  WriteDataFile(kTwentyBytes);
  store::DeleteDataFile();
  EXPECT_FALSE(DataFileExists());
  EXPECT_EQ(FailureOf(store::DeleteDataFile), console::kFileNotFound);
}

// Started where the data file is empty: that file goes, and the root
// directory's file, whatever it holds, is the one the run goes on with.
TEST_F(DataFileTest, UseRootDataFileLeavesTheEmptyFileForTheRootDirectorys) {
  std::filesystem::create_directory(dir.File("root"));
  dir.Write("root/nextdate.dat", kTwentyBytes);
  files.root_directory = dir.File("root");
  ASSERT_EQ(store::ProbeDataFile(), 0);

  store::UseRootDataFile();

  EXPECT_FALSE(DataFileExists());
  EXPECT_EQ(std::filesystem::current_path(), dir.File("root"));
  EXPECT_EQ(store::LoadDataFile(), kTwentyBytes);
}

// A run that started at the same moment may have initialised it since.
TEST_F(DataFileTest, UseRootDataFileLeavesAFileThatGotContent) {
  std::filesystem::create_directory(dir.File("root"));
  files.root_directory = dir.File("root");
  ASSERT_EQ(store::ProbeDataFile(), 0);
  WriteDataFile(kTwentyBytes);

  store::UseRootDataFile();

  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
  EXPECT_EQ(std::filesystem::current_path(), dir.File("root"));
}

TEST_F(DataFileTest, InitialiseWritesTheDueHeader) {
  WriteDataFile("");
  store::InitialiseDataFile(store::DueHeader{{12, 32, 95}, {12, 45, 95}});
  EXPECT_EQ(DataFileBytes(), testing_support::Header(testing_support::Bytes(12, 32, 95),
                                                     testing_support::Bytes(12, 45, 95)));
}

// Sets or unsets an environment variable for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(DataFileTest, TheRootDirectoryIsHome) {
  std::filesystem::create_directory(dir.File("home"));
  ScopedEnvironment home("HOME", dir.File("home").c_str());
  WriteDataFile("");
  const platform::Services system_files(terminal, store_testing::SystemFiles(), clock);
  store::UseRootDataFile();
  EXPECT_EQ(std::filesystem::current_path(), dir.File("home"));
}

TEST(RootDirectoryTest, WithoutHomeThePasswdEntrysHome) {
  std::string from_passwd;
  {
    ScopedEnvironment home("HOME", nullptr);
    from_passwd = store_testing::SystemFiles().RootDirectory();
  }
  {
    ScopedEnvironment home("HOME", "");
    EXPECT_EQ(store_testing::SystemFiles().RootDirectory(), from_passwd);
  }
  EXPECT_FALSE(from_passwd.empty());
  EXPECT_TRUE(std::filesystem::is_directory(from_passwd)) << from_passwd;
}

// The open rule's fallback: a file that may only be read loads.
TEST_F(DataFileTest, ReadOnlyAccessStillLoads) {
  WriteDataFile(kTwentyBytes);
  files.Fail(Call::kOpen, EACCES, platform::Access::kReadWrite);
  files.Fail(Call::kOpen, EACCES, platform::Access::kWriteOnly);

  EXPECT_EQ(store::LoadDataFile(), kTwentyBytes);
  EXPECT_EQ(files.calls,
            (std::vector<std::string>{"open rw", "open wo", "open ro", "read", "close"}));
}

// A write keeps the bytes past the new content, so it has to read them first.
TEST_F(DataFileTest, AFileThatCannotBeReadIsNotSaved) {
  WriteDataFile(kTwentyBytes);
  files.Fail(Call::kOpen, EACCES, platform::Access::kReadWrite);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPathFileAccessError);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
}

// The file is read under the lock, as it is at that moment; the new content
// is written beside it, given its mode, synced and renamed over it, and the
// rename synced, all before the lock goes.
TEST_F(DataFileTest, AnUpdateReadsAndWritesUnderTheLock) {
  WriteDataFile(kTwentyBytes);
  store::UpdateDataFile([](const console::Text& now) {
    EXPECT_EQ(now, kTwentyBytes);
    return console::Text("222");
  });
  EXPECT_EQ(DataFileBytes(), "222" + kTwentyBytes.substr(3));
  EXPECT_EQ(files.calls,
            (std::vector<std::string>{"create", "lock", "open rw", "read", "close", "open wo",
                                      "unique", "write", "mode", "sync", "close", "rename",
                                      "syncdir", "close", "close"}));
}

void Rewrite(const std::string& content) {
  store::RewriteDataFile([&content](const console::Text&) { return content; });
}

TEST_F(DataFileTest, RewriteGivesExactlyTheNewContent) {
  WriteDataFile(kTwentyBytes);
  Rewrite("222222");
  EXPECT_EQ(DataFileBytes(), "222222");
  Rewrite(AllByteValues());
  EXPECT_EQ(DataFileBytes(), AllByteValues());
}

// Only a first run makes the file; any other writer finds it gone.
TEST_F(DataFileTest, UpdatingAGoneFileIsFileNotFound) {
  EXPECT_EQ(FailureOf([] { Rewrite("222222"); }), console::kFileNotFound);
  EXPECT_EQ(FailureOf([] { store::UpdateDataFile([](const console::Text& now) { return now; }); }),
            console::kFileNotFound);
  EXPECT_FALSE(DataFileExists());
}

TEST_F(DataFileTest, WritesKeepThePermissions) {
  WriteDataFile(kTwentyBytes);
  std::filesystem::path path = dir.File(store::kDataFileName);
  chmod(path.c_str(), 0640);
  Rewrite("222222");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  std::filesystem::remove(path);
  mode_t old_mask = umask(027);
  store::SaveDataFile("333333");
  umask(old_mask);
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

std::string AttributeOf(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  return size < 0 ? "none" : value.substr(0, static_cast<std::size_t>(size));
}

// An access list that gives one more group read access, as setfacl makes it.
std::string GroupMayRead(std::uint32_t group) {
  std::string acl;
  const auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);  // version
  const struct {
    std::uint32_t tag, perm, id;
  } entries[] = {{0x01, 6, 0xffffffff}, {0x04, 4, 0xffffffff}, {0x08, 4, group},
                 {0x10, 4, 0xffffffff}, {0x20, 0, 0xffffffff}};
  for (const auto& entry : entries) {
    put(entry.tag, 2);
    put(entry.perm, 2);
    put(entry.id, 4);
  }
  return acl;
}

// What reaches the disk is the whole file: its attributes and access list
// come over to the new file before it is synced.
TEST_F(DataFileTest, WritesKeepTheAttributesAndTheAccessList) {
  WriteDataFile(kTwentyBytes);
  const std::string path = dir.File(store::kDataFileName);
  chmod(path.c_str(), 0640);
  if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no extended attributes here";
  const std::string acl = GroupMayRead(4242);
  const bool has_acl = setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                                0) == 0;
  const std::string acl_before = AttributeOf(path, "system.posix_acl_access");

  Rewrite("222222");

  EXPECT_EQ(DataFileBytes(), "222222");
  EXPECT_EQ(AttributeOf(path, "user.note"), "kept");
  if (has_acl) {
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), acl_before);
  }
  const std::vector<std::string> kinds = {"unique", "write", "mode", "attribute", "sync",
                                          "rename"};
  std::vector<std::string> seen;
  for (const std::string& call : files.calls)
    if (std::find(kinds.begin(), kinds.end(), call) != kinds.end() &&
        (seen.empty() || seen.back() != call))
      seen.push_back(call);
  EXPECT_EQ(seen, (std::vector<std::string>{"unique", "write", "mode", "attribute", "sync",
                                            "rename"}))
      << "everything before the sync";
}

// A write into the file itself that fails part way puts the old bytes back.
TEST_F(DataFileTest, AFailedWriteInPlaceLeavesTheOldBytes) {
  WriteDataFile(kTwentyBytes);
  std::filesystem::create_hard_link(dir.File(store::kDataFileName), dir.File("copy.dat"));
  files.FailNth(Call::kWrite, 1, ENOSPC);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile(kTwentyBytes + "more alarms"); }),
            console::kDiskFull);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
  EXPECT_EQ(dir.Read("copy.dat"), kTwentyBytes);
}

// A file size limit makes the write of the new content fail part way. The
// signal it raises is held off, or it would end the run with no word.
TEST_F(DataFileTest, AFileSizeLimitIsADiskFullAndLeavesTheOldFileWhole) {
  WriteDataFile(kTwentyBytes);
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit small{100, 100};
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string failure = FailureOf([] { store::SaveDataFile(std::string(1000, 'x')); });
    _exit(failure == console::kDiskFull ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not reported as a full disk";
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
  EXPECT_EQ(NamesIn(dir.path()),
            (std::vector<std::string>{store::kDataFileName, "nextdate.dat.pelmo-lock"}));
}

TEST_F(DataFileTest, NothingIsMadeBesideADirectoryInTheFilesPlace) {
  std::filesystem::create_directories(dir.File("nextdate.dat/inside"));
  EXPECT_EQ(FailureOf([] { Rewrite("222222"); }), console::kPathFileAccessError);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{store::kDataFileName});
}

// The number of a process that has ended.
int GoneProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// The next write removes what a run that died left: only this program's
// marked names, of a run that is gone, plain files of the user. A name the
// user chose that looks like one stays.
TEST_F(DataFileTest, AWriteRemovesOnlyTheTemporaryFilesOfDeadRuns) {
  WriteDataFile(kTwentyBytes);
  const std::string dead = "nextdate.dat.pelmo-tmp-" + std::to_string(GoneProcess()) + "-";
  const std::string live = "nextdate.dat.pelmo-tmp-1-";
  for (const std::string& stale : {dead + "a1B2c3", dead + "ZZZZZZ"}) dir.Write(stale, "old");
  const std::vector<std::string> kept = {
      "nextdate.dat.tmp-backup",  "nextdate.dat.tmp-2024ab", "nextdate.dat.tmp-a1B2c3",
      "nextdate.dat.bak",         dead + "a1B2c",            dead + "a1B2c3d",
      dead + "a1.2c3",            live + "a1B2c3",           "other.dat.pelmo-tmp-1-a1B2c3"};
  for (const std::string& other : kept) dir.Write(other, "keep");
  std::filesystem::create_directory(dir.File(dead + "d1R3ct"));
  std::filesystem::create_symlink(store::kDataFileName, dir.File(dead + "l1Nk00"));

  store::SaveDataFile("222222");

  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"nextdate.dat", "nextdate.dat.pelmo-lock", dead + "d1R3ct",
                                   dead + "l1Nk00"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir.path()), expected);
}

// A link stays a link; its target gets the new content, and the temporary
// file is made beside the target.
TEST_F(DataFileTest, AWriteThroughALinkUpdatesItsTarget) {
  std::filesystem::create_directory(dir.File("sync"));
  dir.Write("sync/nextdate.dat", kTwentyBytes);
  std::filesystem::create_symlink("sync/nextdate.dat", dir.File(store::kDataFileName));
  const std::string stale = "nextdate.dat.pelmo-tmp-" + std::to_string(GoneProcess()) + "-a1B2c3";
  dir.Write("sync/" + stale, "a dead run's");

  store::SaveDataFile("222222");

  EXPECT_EQ(std::filesystem::read_symlink(dir.File(store::kDataFileName)), "sync/nextdate.dat");
  EXPECT_EQ(dir.Read("sync/nextdate.dat"), "222222" + kTwentyBytes.substr(6));
  EXPECT_EQ(NamesIn(dir.File("sync")),
            (std::vector<std::string>{"nextdate.dat", "nextdate.dat.pelmo-lock"}));
}

// Reads that take a while, so that runs started together all read before
// any of them writes, unless the lock keeps them apart.
class SlowReads : public testing_support::FakeFileSystem {
 public:
  using FakeFileSystem::FakeFileSystem;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return FakeFileSystem::ReadAt(handle, offset, data, count, done);
  }
};

TEST_F(DataFileTest, UpdatesAtOnceAllCount) {
  const std::string header = kTwentyBytes.substr(0, 6);
  WriteDataFile(header);
  SlowReads slow(store_testing::SystemFiles());
  const platform::Services slow_files(terminal, slow, clock);
  constexpr int kRuns = 8;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> runs;
  for (int run = 1; run <= kRuns; ++run) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char byte;
      // The end of the gate's pipe lets every run go at once.
      [[maybe_unused]] ssize_t ignored = read(gate[0], &byte, 1);
      const std::string record = testing_support::Record(1, run, 96, "run " + std::to_string(run));
      const std::string failure = FailureOf([&record] {
        store::UpdateDataFile([&record](const console::Text& now) { return now + record; });
      });
      _exit(failure == "no failure" ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    runs.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string content = DataFileBytes();
  EXPECT_EQ(content.substr(0, 6), header);
  std::set<std::string> texts;
  store::AlarmWalk(content, [&texts](const store::Alarm& alarm) { texts.insert(alarm.text); });
  std::set<std::string> expected;
  for (int run = 1; run <= kRuns; ++run) expected.insert("run " + std::to_string(run));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(content.size(), 6 + kRuns * (7 + std::string("run 1").size()));
}

}  // namespace
