// The POSIX file system's calls in a directory handle: never through a link,
// and in the directory the handle opened wherever it has moved since.
#include "platform/posix_file_system.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using platform::FileKind;
using platform::FileStatus;
using testing_support::TempDir;

// Each fixture test starts with sub/file, a link to sub, and top, an open handle on the directory
// holding them. Tests pass top, or a handle opened through it, along with a name, then check the
// returned errno value and what came back through the pointers. Setup and final checks go by path
// through std::filesystem and TempDir, independently of those handles. The tests outside the
// fixture look up a group and open a directory as another user in a child process.
class PosixFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("sub/file", "bytes");
    std::filesystem::create_symlink("sub", dir.File("link"));
    ASSERT_EQ(files.OpenDirectory(platform::kCurrentDirectory, dir.path(), &top), 0);
  }
  void TearDown() override { files.Close(top); }

  TempDir dir;
  platform::PosixFileSystem files;
  int top = -1;
};

TEST_F(PosixFileSystemTest, ADirectoryIsOpenedNeverThroughALink) {
  int handle = -1;
  // Systems differ in which error they give for a link where a directory is required, so either
  // passes.
  const int link = files.OpenDirectory(top, "link", &handle);
  EXPECT_TRUE(link == ENOTDIR || link == ELOOP) << link;
  EXPECT_EQ(files.OpenDirectory(top, "sub/file", &handle), ENOTDIR);
  ASSERT_EQ(files.OpenDirectory(top, "sub", &handle), 0);
  FileStatus status;
  EXPECT_EQ(files.Status(handle, "file", &status), 0);
  EXPECT_EQ(status.kind, FileKind::kRegular);
  files.Close(handle);
  // An absolute path starts at the root, whatever handle comes with it.
  ASSERT_EQ(files.OpenDirectory(top, "/", &handle), 0);
  files.Close(handle);
}

TEST_F(PosixFileSystemTest, ALinkIsLookedAtNotFollowed) {
  FileStatus status;
  ASSERT_EQ(files.Status(top, "link", &status), 0);
  EXPECT_EQ(status.kind, FileKind::kLink);
  std::string target;
  ASSERT_EQ(files.ReadLink(top, "link", &target), 0);
  EXPECT_EQ(target, "sub");
  int handle = -1;
  EXPECT_EQ(files.Open(top, "link", platform::Access::kReadOnly, &handle), ELOOP);
}

// Every call names the directory the handle opened, not its old path.
TEST_F(PosixFileSystemTest, CallsFollowTheDirectoryWhereverItMoved) {
  int sub = -1;
  ASSERT_EQ(files.OpenDirectory(top, "sub", &sub), 0);
  std::filesystem::rename(dir.File("sub"), dir.File("moved"));
  // The new, empty sub is a decoy: a call that went by the old path would land here and fail the
  // checks below.
  std::filesystem::create_directory(dir.File("sub"));

  std::string made;
  int handle = -1;
  ASSERT_EQ(files.CreateUnique(sub, "file.tmp-", &made, &handle), 0);
  // Nine characters of prefix and six generated ones make 15.
  EXPECT_TRUE(made.starts_with("file.tmp-") && made.size() == 15 &&
              std::all_of(made.begin() + 9, made.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      << made;
  FileStatus status;
  ASSERT_EQ(files.StatusOf(handle, &status), 0);
  EXPECT_EQ(status.mode, 0600u);
  files.Close(handle);
  // The moved directory still holds the file from SetUp, so this replaces it and the listing below
  // has one name.
  EXPECT_EQ(files.Rename(sub, made, "file"), 0);
  EXPECT_EQ(files.SyncDirectory(sub), 0);
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(sub, &names), 0);
  // A second listing starts from the beginning again.
  ASSERT_EQ(files.ListDirectory(sub, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"file"});
  EXPECT_EQ(files.Remove(sub, "file"), 0);
  files.Close(sub);

  EXPECT_TRUE(testing_support::NamesIn(dir.File("moved")).empty());
  EXPECT_TRUE(testing_support::NamesIn(dir.File("sub")).empty());
}

TEST_F(PosixFileSystemTest, ACreateNeverGoesThroughALink) {
  // The target is missing but its directory exists, so a create that followed the link would
  // succeed and leave sub/made behind.
  std::filesystem::create_symlink("sub/made", dir.File("dangling"));
  int handle = -1;
  EXPECT_EQ(files.Create(top, "dangling", 0600, &handle), EEXIST);
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/made")));
}

TEST(PosixGroupTest, AGroupsMembersComeFromTheDatabase) {
  platform::PosixFileSystem files;
  std::vector<std::uint32_t> members;
  // root's primary group is its own.
  ASSERT_EQ(files.GroupMembers(0, &members), 0);
  EXPECT_NE(std::find(members.begin(), members.end(), 0u), members.end());
  EXPECT_EQ(files.GroupMembers(0xFFFFFF0u, &members), ENOENT);
}

// A directory on the way that another user may pass through but not read
// still opens, to look names up in.
TEST(PosixSearchOnlyTest, ADirectoryThatMayOnlyBeSearchedOpens) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  TempDir dir;
  std::filesystem::create_directory(dir.File("inner"));
  dir.Write("inner/file", "bytes");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // Others get only the search bit: they can look up a known name but not list the directory.
  ASSERT_EQ(chmod(dir.File("inner").c_str(), 0711), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it. Each exit
    // code names the step that failed.
    if (setgid(4242) != 0 || setuid(4242) != 0) _exit(2);
    platform::PosixFileSystem files;
    int handle = -1;
    if (files.OpenDirectory(platform::kCurrentDirectory, dir.File("inner"), &handle) != 0) _exit(3);
    FileStatus status;
    // The size is that of "bytes", 5. _exit skips destructors, so the child leaves the parent's
    // TempDir alone.
    _exit(files.Status(handle, "file", &status) == 0 && status.size == 5 ? 0 : 4);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
