#include "store/reminder_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "tests/store/data_file_test.h"
#include "tests/support/data_file_bytes.h"

namespace {

using store_testing::DataFileTest;
using store_testing::FailureOf;
using Call = testing_support::FakeFileSystem::Call;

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
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open rw", "create rw", "close", "open rw",
                                                   "size", "close"}));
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

// The open rule's fallback: a file that may only be read loads, and fails at
// its first write.
TEST_F(DataFileTest, ReadOnlyAccessStillLoads) {
  WriteDataFile(kTwentyBytes);
  files.Fail(Call::kOpen, EACCES, platform::Access::kReadWrite);
  files.Fail(Call::kOpen, EACCES, platform::Access::kWriteOnly);

  EXPECT_EQ(store::LoadDataFile(), kTwentyBytes);
  EXPECT_EQ(files.calls,
            (std::vector<std::string>{"open rw", "open wo", "open ro", "size", "read", "close"}));
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPathFileAccessError);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
}

TEST_F(DataFileTest, WriteOnlyAccessStillSaves) {
  WriteDataFile(kTwentyBytes);
  files.Fail(Call::kOpen, EACCES, platform::Access::kReadWrite);
  store::SaveDataFile("222222");
  EXPECT_EQ(DataFileBytes(), "222222" + kTwentyBytes.substr(6));
}

TEST_F(DataFileTest, ReplaceGivesExactlyTheNewContent) {
  WriteDataFile(kTwentyBytes);
  store::ReplaceDataFile("222222");
  EXPECT_EQ(DataFileBytes(), "222222");
  store::ReplaceDataFile(AllByteValues());
  EXPECT_EQ(DataFileBytes(), AllByteValues());
}

TEST_F(DataFileTest, ReplaceKeepsThePermissions) {
  WriteDataFile(kTwentyBytes);
  std::filesystem::path path = dir.File(store::kDataFileName);
  chmod(path.c_str(), 0640);
  store::ReplaceDataFile("222222");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  std::filesystem::remove(path);
  mode_t old_mask = umask(027);
  store::ReplaceDataFile("333333");
  umask(old_mask);
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename());
  return names;
}

// A file size limit makes the write of the new content fail part way.
TEST_F(DataFileTest, FailedReplaceLeavesTheOldFileWhole) {
  WriteDataFile(kTwentyBytes);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 100;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::string failure = FailureOf([] { store::ReplaceDataFile(std::string(1000, 'x')); });
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(failure, console::kDiskFull);
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{store::kDataFileName});
}

TEST_F(DataFileTest, FailedRenameLeavesNoTemporaryFile) {
  std::filesystem::create_directories(dir.File("nextdate.dat/inside"));
  EXPECT_EQ(FailureOf([] { store::ReplaceDataFile("222222"); }), console::kPathFileAccessError);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{store::kDataFileName});
}

}  // namespace
