/*
 * Pins the message a failed file operation reports, first on the mapping itself and then through
 * the data file's own functions. The table test hands each operation and errno straight to
 * FileErrorMessage. The fixture tests probe, load, save, delete or move to the root directory,
 * either against real conditions on disk or against the fake file system, where Fail makes a kind
 * of call give a chosen errno and so must come before the operation it is meant to hit. Several
 * also check the recorded calls or what is left on disk.
 */
#include "store/file_errors.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "store/reminder_file.h"
#include "tests/store/data_file_test.h"
#include "tests/support/expect_failure.h"
#include "tests/support/immutable_file.h"

namespace {

using console::kDiskFull;
using console::kFileNotFound;
using console::kPathFileAccessError;
using console::kPathNotFound;
using console::kPermissionDenied;
using console::kTooManyFiles;
using store::FileOperation;
using store_testing::DataFileTest;
using store_testing::FailureOf;
using Call = testing_support::FakeFileSystem::Call;

struct ErrorCase {
  FileOperation operation;
  int error;
  std::string_view message;
};

// The operation decides as much as the errno does. ENOENT is a missing path on open, a missing
// file on delete and an access error on write; ENOSPC is an access error on open, too many files
// on create and a full disk on write. EIO shows the fallback: an access error for every operation
// here but the change of directory, where it is a missing path.
TEST(FileErrorMessageTest, MapsEachErrnoByOperation) {
  const std::vector<ErrorCase> cases = {
      {FileOperation::kOpen, ENOENT, kPathNotFound},
      {FileOperation::kOpen, ENOTDIR, kPathNotFound},
      {FileOperation::kOpen, EACCES, kPathFileAccessError},
      {FileOperation::kOpen, EPERM, kPathFileAccessError},
      {FileOperation::kOpen, EROFS, kPathFileAccessError},
      {FileOperation::kOpen, EISDIR, kPathFileAccessError},
      {FileOperation::kOpen, ETXTBSY, kPermissionDenied},
      {FileOperation::kOpen, EBUSY, kPermissionDenied},
      {FileOperation::kOpen, EAGAIN, kPermissionDenied},
      {FileOperation::kOpen, EWOULDBLOCK, kPermissionDenied},
      {FileOperation::kOpen, EMFILE, kPathFileAccessError},
      {FileOperation::kOpen, ENFILE, kPathFileAccessError},
      {FileOperation::kOpen, EIO, kPathFileAccessError},
      {FileOperation::kOpen, ENOSPC, kPathFileAccessError},

      {FileOperation::kCreate, ENOENT, kPathNotFound},
      {FileOperation::kCreate, ENOTDIR, kPathNotFound},
      {FileOperation::kCreate, ENOSPC, kTooManyFiles},
      {FileOperation::kCreate, EDQUOT, kTooManyFiles},
      {FileOperation::kCreate, EMFILE, kTooManyFiles},
      {FileOperation::kCreate, ENFILE, kTooManyFiles},
      {FileOperation::kCreate, EACCES, kPathFileAccessError},
      {FileOperation::kCreate, EROFS, kPathFileAccessError},
      {FileOperation::kCreate, EIO, kPathFileAccessError},

      {FileOperation::kRead, EAGAIN, kPermissionDenied},
      {FileOperation::kRead, EBUSY, kPermissionDenied},
      {FileOperation::kRead, EBADF, kPathFileAccessError},
      {FileOperation::kRead, EIO, kPathFileAccessError},

      {FileOperation::kWrite, ENOSPC, kDiskFull},
      {FileOperation::kWrite, EDQUOT, kDiskFull},
      {FileOperation::kWrite, EFBIG, kDiskFull},
      {FileOperation::kWrite, EAGAIN, kPermissionDenied},
      {FileOperation::kWrite, ETXTBSY, kPermissionDenied},
      {FileOperation::kWrite, EBADF, kPathFileAccessError},
      {FileOperation::kWrite, EIO, kPathFileAccessError},
      {FileOperation::kWrite, ENOENT, kPathFileAccessError},

      {FileOperation::kDelete, ENOENT, kFileNotFound},
      {FileOperation::kDelete, ENOTDIR, kPathNotFound},
      {FileOperation::kDelete, EACCES, kPathFileAccessError},
      {FileOperation::kDelete, EPERM, kPathFileAccessError},
      {FileOperation::kDelete, EROFS, kPathFileAccessError},
      {FileOperation::kDelete, EISDIR, kPathFileAccessError},
      {FileOperation::kDelete, EBUSY, kPathFileAccessError},
      {FileOperation::kDelete, EIO, kPathFileAccessError},

      {FileOperation::kChangeDirectory, EACCES, kPathFileAccessError},
      {FileOperation::kChangeDirectory, EPERM, kPathFileAccessError},
      {FileOperation::kChangeDirectory, ENOENT, kPathNotFound},
      {FileOperation::kChangeDirectory, ENOTDIR, kPathNotFound},
      {FileOperation::kChangeDirectory, EIO, kPathNotFound},
  };
  for (const ErrorCase& test : cases) {
    EXPECT_EQ(store::FileErrorMessage(test.operation, test.error), test.message)
        << "operation " << static_cast<int>(test.operation) << ", errno " << test.error;
  }
}

// Failures the machine makes for real.

TEST_F(DataFileTest, MissingDirectoryIsPathNotFound) {
  // The process steps into the directory and then removes it, so a relative file name has no
  // directory left to be looked up in and the system itself answers ENOENT.
  std::filesystem::create_directory(dir.File("gone"));
  std::filesystem::current_path(dir.File("gone"));
  std::filesystem::remove(dir.File("gone"));

  EXPECT_EQ(FailureOf([] { store::ProbeDataFile(); }), kPathNotFound);
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPathNotFound);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("111111"); }), kPathNotFound);
  // Delete turns the same ENOENT into a missing file, so its answer differs from the three above.
  EXPECT_EQ(FailureOf(store::DeleteDataFile), kFileNotFound);
}

TEST_F(DataFileTest, DirectoryInTheFilesPlaceIsAnAccessError) {
  std::filesystem::create_directories(dir.File("nextdate.dat/inside"));

  EXPECT_EQ(FailureOf([] { store::ProbeDataFile(); }), kPathFileAccessError);
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPathFileAccessError);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("111111"); }), kPathFileAccessError);
  EXPECT_EQ(FailureOf(store::DeleteDataFile), kPathFileAccessError);
}

// Not a regular file: never opened (a FIFO would hang the run), never replaced.
TEST_F(DataFileTest, NotARegularFileIsAnAccessErrorAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::filesystem::file_type type;
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       std::filesystem::file_type::fifo},
      {"link to a device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/full", path); },
       std::filesystem::file_type::character},
      {"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
       std::filesystem::file_type::directory},
  };
  const std::string path = dir.File(store::kDataFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(path);
    EXPECT_EQ(FailureOf([] { store::ProbeDataFile(); }), kPathFileAccessError);
    EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPathFileAccessError);
    EXPECT_EQ(FailureOf([] { store::SaveDataFile("111111"); }), kPathFileAccessError);
    // status follows links, so the link to a device counts as a character device; had the save
    // replaced the link with a new file, a regular file would show here.
    EXPECT_EQ(std::filesystem::status(path).type(), c.type);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(),
              store::kDataFileName);
    // The next case makes its object under the same name and needs it free. For a link this
    // removes the link, not the device.
    std::filesystem::remove(path);
  }
}

// "Too many files" belongs to the open that creates the file. (The run holds
// the directory's descriptor before either, so a real limit on descriptors
// would stop it there.)
TEST_F(DataFileTest, NoDescriptorLeftIsTooManyFilesOnlyWhenCreating) {
  WriteDataFile("111111");
  // This failure is tied to read-only opens, the kind a load makes, where EMFILE is an access
  // error. The second one hits the making of a new file, where the same errno means too many
  // files.
  files.Fail(Call::kOpen, EMFILE, platform::Access::kReadOnly);
  files.Fail(Call::kCreateUnique, EMFILE);
  std::string present = FailureOf([] { store::LoadDataFile(); });
  std::filesystem::remove(dir.File(store::kDataFileName));
  std::string absent = FailureOf([] { store::SaveDataFile("111111"); });

  EXPECT_EQ(present, kPathFileAccessError);
  EXPECT_EQ(absent, kTooManyFiles);
}

TEST_F(DataFileTest, ReadOnlyFileLoadsAndRefusesWritingAndDeleting) {
  WriteDataFile("111111");
  // The immutable attribute stops root as well, which permission bits would not, so the refusals
  // below also hold for a run as root.
  testing_support::ImmutableFile read_only(dir.File(store::kDataFileName));
  if (!read_only.made()) GTEST_SKIP() << "no immutable attribute on this file system";

  EXPECT_EQ(store::LoadDataFile(), "111111");
  // A load opens for reading only from the start; asking for write access first would be refused
  // on this file.
  EXPECT_EQ(files.calls.front(), "open ro");
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), kPathFileAccessError);
  EXPECT_EQ(FailureOf(store::DeleteDataFile), kPathFileAccessError);
  EXPECT_EQ(DataFileBytes(), "111111");
}

TEST_F(DataFileTest, UnreachableRootDirectoryIsPathNotFound) {
  dir.Write("plain file", "");
  // A missing root gives ENOENT and a plain file in its place gives ENOTDIR; both must read as a
  // missing path.
  for (const std::string& root : {dir.File("no such directory"), dir.File("plain file")}) {
    SCOPED_TRACE(root);
    WriteDataFile("");
    files.root_directory = root;
    EXPECT_EQ(FailureOf(store::UseRootDataFile), kPathNotFound);
  }
}

// Failures injected into the file system calls.

// The file is made through a temporary: no room for it is a full disk.
TEST_F(DataFileTest, NoRoomForTheFirstFileIsDiskFull) {
  // The table gives too many files for ENOSPC on a create, yet here the same errno on making the
  // temporary must come out as a full disk, as it does for a write.
  files.Fail(Call::kCreateUnique, ENOSPC);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("111111"); }), kDiskFull);
  EXPECT_FALSE(DataFileExists());
}

TEST_F(DataFileTest, LockedIsPermissionDenied) {
  WriteDataFile("111111");
  files.Fail(Call::kOpen, EAGAIN);
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPermissionDenied);
  // One open and nothing more: the refused open is not tried again, and with no descriptor there
  // is nothing to close.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open ro"}));
}

TEST_F(DataFileTest, LockedReadIsPermissionDenied) {
  WriteDataFile("111111");
  files.Fail(Call::kRead, EBUSY);
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPermissionDenied);
}

TEST_F(DataFileTest, OtherOpenFailuresAreAccessErrors) {
  WriteDataFile("111111");
  // ENFILE means too many files only on a create; on the open of an existing file it is an access
  // error, reported after a single try.
  files.Fail(Call::kOpen, ENFILE, platform::Access::kReadOnly);
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPathFileAccessError);
  EXPECT_EQ(files.calls, std::vector<std::string>{"open ro"});
}

TEST_F(DataFileTest, CloseFailureAfterReadingIsAnAccessError) {
  WriteDataFile("111111");
  files.Fail(Call::kClose, EIO);
  EXPECT_EQ(FailureOf([] { store::LoadDataFile(); }), kPathFileAccessError);
}

TEST_F(DataFileTest, RootDirectoryRefusedIsAnAccessError) {
  WriteDataFile("");
  std::filesystem::create_directory(dir.File("root"));
  files.root_directory = dir.File("root");
  files.Fail(Call::kChangeDirectory, EACCES);
  EXPECT_EQ(FailureOf(store::UseRootDataFile), kPathFileAccessError);
}

// Each step of the write, refused: the report its errno gives, the old file
// whole and no temporary left.
TEST_F(DataFileTest, EveryStepOfTheWriteFailsAsAWrite) {
  const struct {
    Call call;
    int error;
    std::string_view message;
  } cases[] = {
      {Call::kCreateUnique, ENOSPC, kDiskFull}, {Call::kWrite, ENOSPC, kDiskFull},
      {Call::kWrite, EFBIG, kDiskFull},         {Call::kWrite, EIO, kPathFileAccessError},
      {Call::kSetMode, EIO, kPathFileAccessError}, {Call::kSync, EIO, kPathFileAccessError},
      {Call::kSync, EDQUOT, kDiskFull},         {Call::kRename, EIO, kPathFileAccessError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    WriteDataFile("111111");
    // Each round gets a fake of its own over the real file system, so a failure set for one step
    // cannot reach the next round.
    testing_support::FakeFileSystem failing(store_testing::SystemFiles());
    failing.Fail(c.call, c.error);
    const platform::Services on_failing(terminal, failing, clock);
    // One byte longer, so that a full disk has no write in place to fall
    // back on.
    EXPECT_EQ(FailureOf([] { store::SaveDataFile("2222222"); }), c.message);
    EXPECT_EQ(DataFileBytes(), "111111");
    // The lock file stays after a failed write; any further name here would mean the temporary was
    // left behind.
    EXPECT_EQ(testing_support::NamesIn(dir.path()),
              (std::vector<std::string>{"nextdate.dat", "nextdate.dat.pelmo-lock"}));
  }
}

// The rename is done and cannot be undone; a failed sync of it is still
// reported, as the new content may not survive a crash.
TEST_F(DataFileTest, AFailedSyncOfTheRenameIsReported) {
  WriteDataFile("111111");
  files.Fail(Call::kSyncDirectory, EIO);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), kPathFileAccessError);
  // Unlike the refused saves above, the new bytes are in place although the call reports a
  // failure, so a caller cannot take a failure to mean that the old content is still there.
  EXPECT_EQ(DataFileBytes(), "222222");
}

TEST_F(DataFileTest, ALockThatCannotBeTakenStopsTheWrite) {
  WriteDataFile("111111");
  files.Fail(Call::kLock, EIO);
  EXPECT_EQ(FailureOf([] { store::SaveDataFile("222222"); }), kPathFileAccessError);
  // The list ends with the close after the refused lock: no temporary is made and no write is
  // tried without the lock.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open rw", "create", "syncdir", "lock", "close"}));
  EXPECT_EQ(DataFileBytes(), "111111");
}

// The report's address names the data file module, not the error table.
TEST_F(DataFileTest, FailuresArePlacedInTheDataFileModule) {
  const console::Failure failure =
      testing_support::ExpectFailure(kFileNotFound, [] { store::DeleteDataFile(); });
  // Comparing five characters takes in the colon, so 2001 has to be the whole first part; what
  // follows is left open.
  EXPECT_EQ(console::FailureAddress(failure.where).substr(0, 5), "2001:");
}

}  // namespace
