#include "store/reminder_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

using store_testing::kTwentyBytes;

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

// An absent file is a first run as an empty one is; the probe makes nothing
// that a first run would only remove again, and opens nothing.
TEST_F(DataFileTest, ProbeOfAnAbsentFileMakesNothing) {
  EXPECT_EQ(store::ProbeDataFile(), 0);
  EXPECT_FALSE(DataFileExists());
  EXPECT_EQ(files.calls, std::vector<std::string>{});
}

// Another run shortened the file between the look at its size and the
// read: the load gives what is there, and ends.
TEST_F(DataFileTest, AFileShortenedBeforeItsReadLoadsWhatIsThere) {
  WriteDataFile(kTwentyBytes);
  files.before_read = [this] { std::filesystem::resize_file(dir.File(store::kDataFileName), 10); };
  EXPECT_EQ(store::LoadDataFile(), kTwentyBytes.substr(0, 10));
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

// What a probe found serves the load after it, which still reads the file
// as it is by then: another run may have replaced it, removed it or put a
// link in its place meanwhile.
TEST_F(DataFileTest, AKeptProbeServesALoadOfTheFileAsItIsThen) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file)> change;
    std::string loaded;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const std::filesystem::path&) {}, kTwentyBytes},
      {"written in place",
       [](const std::filesystem::path& file) { std::ofstream(file, std::ios::app) << "xy"; },
       kTwentyBytes + "xy"},
      {"replaced",
       [this](const std::filesystem::path& file) {
         dir.Write("new", "replaced");
         std::filesystem::rename(dir.File("new"), file);
       },
       "replaced"},
      {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }, ""},
      {"a link now",
       [this](const std::filesystem::path& file) {
         dir.Write("elsewhere", "linked");
         std::filesystem::remove(file);
         std::filesystem::create_symlink("elsewhere", file);
       },
       "linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.File(store::kDataFileName));
    WriteDataFile(kTwentyBytes);
    const store::KeptProbe kept;
    ASSERT_EQ(store::ProbeDataFile(), 20);
    c.change(dir.File(store::kDataFileName));
    EXPECT_EQ(store::LoadDataFile(), c.loaded);
  }
}

// Only the load right after the probe takes what it found: the root
// directory's file is the one loaded once the run has gone there.
TEST_F(DataFileTest, AKeptProbeIsDroppedByAnyOtherOperation) {
  std::filesystem::create_directory(dir.File("root"));
  dir.Write("root/nextdate.dat", kTwentyBytes);
  files.root_directory = dir.File("root");
  WriteDataFile("here");
  const store::KeptProbe kept;
  ASSERT_EQ(store::ProbeDataFile(), 4);
  store::UseRootDataFile();
  EXPECT_EQ(store::LoadDataFile(), kTwentyBytes);

  ASSERT_EQ(store::ProbeDataFile(), 20);
  store::CheckDataFileWritable();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(store::LoadDataFile(), "here");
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

// A load opens for reading only: a file that may only be read loads, and a
// watcher of the file sees no write-open of a run that writes nothing.
TEST_F(DataFileTest, ALoadOpensForReadingOnly) {
  WriteDataFile(kTwentyBytes);
  files.Fail(Call::kOpen, EACCES, platform::Access::kReadWrite);
  files.Fail(Call::kOpen, EACCES, platform::Access::kWriteOnly);

  EXPECT_EQ(store::LoadDataFile(), kTwentyBytes);
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open ro", "read", "close"}));
}

// A write keeps the bytes past the new content, so it has to read them first.
TEST_F(DataFileTest, AFileThatCannotBeReadIsNotSaved) {
  WriteDataFile(kTwentyBytes);
  files.Fail(Call::kOpen, EACCES, platform::Access::kReadOnly);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPathFileAccessError);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
}

// The file is read under the lock, as it is at that moment; the new content
// is written beside it, given its mode, synced and renamed over it, and the
// rename synced, all before the lock goes. The lock file is made to last,
// and marked while a temporary may stand (a new lock file tells nothing of
// the runs before, so the first write also looks for their temporaries).
TEST_F(DataFileTest, AnUpdateReadsAndWritesUnderTheLock) {
  WriteDataFile(kTwentyBytes);
  store::UpdateDataFile([](const console::Text& now) {
    EXPECT_EQ(now, kTwentyBytes);
    return console::Text("222");
  });
  EXPECT_EQ(DataFileBytes(), "222" + kTwentyBytes.substr(3));
  EXPECT_EQ(files.calls,
            (std::vector<std::string>{"open rw", "create",   "syncdir",  "lock",    "open ro",
                                      "read",    "truncate", "sync",     "open wo", "unique",
                                      "write",   "mode",     "sync",     "close",   "rename",
                                      "syncdir", "close",    "truncate", "close",   "close"}));
  // Once clean, the next write reads no directory and syncs no mark twice.
  files.calls.clear();
  store::UpdateDataFile([](const console::Text&) { return console::Text("333"); });
  EXPECT_EQ(files.calls,
            (std::vector<std::string>{"open rw", "lock", "open ro", "read", "truncate", "sync",
                                      "open wo", "unique", "write", "mode", "sync", "close",
                                      "rename", "syncdir", "close", "truncate", "close", "close"}));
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
