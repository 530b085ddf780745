// How new content takes the data file's place, on real files: owner, mode,
// attributes and access list kept, a failure leaving the old file, the
// leftovers of dead runs swept, a link kept a link.
#include "store/file_replacement.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/failure.h"
#include "store/reminder_file.h"
#include "tests/store/data_file_test.h"

namespace {

using store_testing::DataFileTest;
using store_testing::FailureOf;
using Call = testing_support::FakeFileSystem::Call;
using testing_support::NamesIn;

using store_testing::kTwentyBytes;

void Rewrite(const std::string& content) {
  store::RewriteDataFile([&content](const console::Text&) { return content; });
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

struct AclEntry {
  std::uint32_t tag, perm, id;
};

// An access list in the form the kernel keeps it, as setfacl makes it.
std::string Acl(std::initializer_list<AclEntry> entries) {
  std::string acl;
  const auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);  // version
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.perm, 2);
    put(entry.id, 4);
  }
  return acl;
}

constexpr std::uint32_t kNoId = 0xffffffff;

// One more group may read.
std::string GroupMayRead(std::uint32_t group) {
  return Acl(
      {{0x01, 6, kNoId}, {0x04, 4, kNoId}, {0x08, 4, group}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});
}

// Another user may read and write: what a directory's default list hands
// to every file made in it.
std::string UserMayWrite(std::uint32_t user) {
  return Acl(
      {{0x01, 6, kNoId}, {0x02, 6, user}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}});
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
  const bool has_acl =
      setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const std::string acl_before = AttributeOf(path, "system.posix_acl_access");

  Rewrite("222222");

  EXPECT_EQ(DataFileBytes(), "222222");
  EXPECT_EQ(AttributeOf(path, "user.note"), "kept");
  if (has_acl) {
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), acl_before);
  }
  const std::vector<std::string> kinds = {"unique", "write", "mode", "attribute", "sync", "rename"};
  std::vector<std::string> seen;
  const auto from = std::find(files.calls.begin(), files.calls.end(), "unique");
  for (const std::string& call : std::vector<std::string>(from, files.calls.end()))
    if (std::find(kinds.begin(), kinds.end(), call) != kinds.end() &&
        (seen.empty() || seen.back() != call))
      seen.push_back(call);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"unique", "write", "mode", "attribute", "sync", "rename"}))
      << "everything before the sync";
}

// A directory's default access list gives the temporary entries of its own;
// they go before the sync, so the new file grants no one more than the old
// one did: no list stays no list, and a list stays the same list.
TEST_F(DataFileTest, ARewriteGivesNoOneNewAccessFromTheDirectorysDefaultList) {
  const std::string inherited = UserMayWrite(4242);
  if (setxattr(dir.path().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(),
               0) != 0)
    GTEST_SKIP() << "no access lists here";
  const std::string path = dir.File(store::kDataFileName);
  for (const bool with_list : {false, true}) {
    SCOPED_TRACE(with_list ? "a list of its own" : "no list");
    std::filesystem::remove(path);
    WriteDataFile(kTwentyBytes);
    std::filesystem::remove(dir.File("nextdate.dat.pelmo-lock"));
    removexattr(path.c_str(), "system.posix_acl_access");
    chmod(path.c_str(), 0640);
    if (with_list) {
      const std::string own = GroupMayRead(4343);
      ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", own.data(), own.size(), 0), 0);
    }
    const std::string before = AttributeOf(path, "system.posix_acl_access");
    files.calls.clear();

    Rewrite("222222");

    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), before);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // From the temporary on (the lock file's mark has a sync of its own).
    const auto unique = std::find(files.calls.begin(), files.calls.end(), "unique");
    const auto at = [&](const std::string& call) {
      return std::find(unique, files.calls.end(), call) - files.calls.begin();
    };
    EXPECT_LT(at("unattribute"), at("mode")) << "the inherited list goes before the mode";
    EXPECT_LT(at("mode"), at("sync"));
  }
}

// A write into the file itself that fails part way puts the old bytes back.
// The new bytes written but their sync refused: the old ones go back from
// the journal's copy, and the journal goes.
TEST_F(DataFileTest, AFailedSyncOfAWriteInPlacePutsTheOldBytesBack) {
  WriteDataFile(kTwentyBytes);
  std::filesystem::create_hard_link(dir.File(store::kDataFileName), dir.File("copy.dat"));
  store::SaveDataFile(kTwentyBytes);  // the lock file, marked clean
  files.calls.clear();
  // The journal's sync, then the file's.
  files.FailNth(Call::kSync, 3, EIO);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), console::kPathFileAccessError);
  EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), "sync"), 4)
      << "the mark, the journal, the refused one, the put back";
  EXPECT_EQ(DataFileBytes(), kTwentyBytes);
  EXPECT_FALSE(dir.Exists("nextdate.dat.pelmo-journal"));
}

// A write in place under its journal: the journal is made and synced before
// the file is touched, and goes once the new bytes are synced.
TEST_F(DataFileTest, AWriteInPlaceSavesTheOldBytesFirst) {
  WriteDataFile(kTwentyBytes);
  std::filesystem::create_hard_link(dir.File(store::kDataFileName), dir.File("copy.dat"));
  files.calls.clear();
  store::SaveDataFile("222");
  EXPECT_EQ(dir.Read("copy.dat"), "222" + kTwentyBytes.substr(3));
  const auto from = std::find(files.calls.begin(), files.calls.end(), "open wo");
  ASSERT_NE(from, files.calls.end());
  EXPECT_EQ(std::vector<std::string>(from, files.calls.end()),
            (std::vector<std::string>{"open wo", "create", "write", "sync", "close", "syncdir",
                                      "write", "sync", "remove", "syncdir", "close", "truncate",
                                      "close", "close"}));
}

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
  const std::vector<std::string> kept = {"nextdate.dat.tmp-backup",
                                         "nextdate.dat.tmp-2024ab",
                                         "nextdate.dat.tmp-a1B2c3",
                                         "nextdate.dat.bak",
                                         dead + "a1B2c",
                                         dead + "a1B2c3d",
                                         dead + "a1.2c3",
                                         live + "a1B2c3",
                                         "other.dat.pelmo-tmp-1-a1B2c3"};
  for (const std::string& other : kept) dir.Write(other, "keep");
  std::filesystem::create_directory(dir.File(dead + "d1R3ct"));
  std::filesystem::create_symlink(store::kDataFileName, dir.File(dead + "l1Nk00"));

  store::SaveDataFile("222222");

  std::vector<std::string> expected = kept;
  expected.insert(expected.end(),
                  {"nextdate.dat", "nextdate.dat.pelmo-lock", dead + "d1R3ct", dead + "l1Nk00"});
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

}  // namespace
