// What every command that writes the data file shares, since all of them
// write through one path: a link stays a link, the file keeps its owner and
// mode, a file that may not be written is refused, and a full disk leaves
// the old file whole. Nothing is reported done unless it was written.
#include <errno.h>
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/failure.h"
#include "tests/support/command_fixture.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/immutable_file.h"

namespace {

using testing_support::Bytes;
using testing_support::Header;
using testing_support::NamesIn;
using testing_support::Record;

const std::string kOldHeader = Header(Bytes(3, 40, 94), Bytes(4, 41, 94));
const std::string kFirst = Record(12, 10, 95, "Mom's Birthday");
const std::string kSecond = Record(10, 13, 96, "Call Bob");
const std::string kOld = kOldHeader + kFirst + kSecond;
// 25 December 1995, the fixture's date, plus 7 and plus 20 days.
const std::string kBackup = Bytes(12, 32, 95);
const std::string kDefrag = Bytes(12, 45, 95);
// Made by the first write and kept, so that no other user can take it.
constexpr const char* kLockFile = "nextdate.dat.pelmo-lock";

struct Writer {
  const char* name;
  void (*entry)();
  std::vector<std::string> input;  // keys and lines as typed
  std::string after;               // the file made from kOld
};
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

const Writer kWriters[] = {
    {"Backup", commands::SetBackupDueDate, {}, kBackup + kOldHeader.substr(3) + kFirst + kSecond},
    {"Defrag",
     commands::SetDefragDueDate,
     {},
     kOldHeader.substr(0, 3) + kDefrag + kFirst + kSecond},
    {"Both", commands::SetBothDueDates, {}, kBackup + kDefrag + kFirst + kSecond},
    {"AddAlarm",
     commands::AddAlarm,
     {"12/25/95\r", "Pay rent\r"},
     kOld + Record(12, 25, 95, "Pay rent")},
    {"Erase", commands::EraseAlarms, {"E", "x"}, kOldHeader + kSecond},
};

class WriterTest : public testing_support::CommandFixture,
                   public testing::WithParamInterface<Writer> {
 protected:
  WriterTest() {
    terminal.StartWithRow(1, "C:\\>pelmo", 2);
    for (const std::string& input : GetParam().input) terminal.Type(input);
  }

  // Neither the due-date commands' beep nor their message came.
  void ExpectNothingReportedDone() {
    EXPECT_EQ(terminal.bells, 0);
    for (int row = 1; row <= platform::kRows; ++row)
      EXPECT_EQ(terminal.ShownRow(row).find("Succesfully"), std::string::npos) << "row " << row;
  }
};

TEST_P(WriterTest, ALinkStaysALinkAndItsTargetIsWritten) {
  std::filesystem::create_directory(dir.File("sync"));
  dir.Write("sync/nextdate.dat", kOld);
  std::filesystem::create_symlink("sync/nextdate.dat", dir.File(store::kDataFileName));
  EXPECT_EQ(Run(GetParam().entry), "");
  EXPECT_EQ(std::filesystem::read_symlink(dir.File(store::kDataFileName)), "sync/nextdate.dat");
  EXPECT_EQ(dir.Read("sync/nextdate.dat"), GetParam().after);
  EXPECT_EQ(NamesIn(dir.File("sync")), (std::vector<std::string>{"nextdate.dat", kLockFile}));
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"nextdate.dat", "sync"}));
}

// Run by root, a write would otherwise leave root's group on the new file.
TEST_P(WriterTest, TheFileKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another group needs root";
  WriteDataFile(kOld);
  const std::string path = dir.File(store::kDataFileName);
  constexpr gid_t kOtherGroup = 4242;
  ASSERT_EQ(chown(path.c_str(), 0, kOtherGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  EXPECT_EQ(Run(GetParam().entry), "");
  EXPECT_EQ(ReadDataFile(), GetParam().after);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_gid, kOtherGroup);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_P(WriterTest, AFileThatMayNotBeWrittenIsRefused) {
  WriteDataFile(kOld);
  testing_support::ImmutableFile read_only(dir.File(store::kDataFileName));
  if (!read_only.made()) GTEST_SKIP() << "no immutable attribute on this file system";
  EXPECT_EQ(Run(GetParam().entry), console::kPathFileAccessError);
  EXPECT_EQ(ReadDataFile(), kOld);
  EXPECT_LE(NamesIn(dir.path()).size(), 2u);
  EXPECT_EQ(NamesIn(dir.path()).front(), "nextdate.dat");
  // Found out before anything was asked or shown; E's review clears its
  // screen first, so the refusal stands on an empty one.
  EXPECT_EQ(terminal.reads, 0);
  if (GetParam().entry == commands::EraseAlarms)
    EXPECT_EQ(terminal.ShownRow(1), "");
  else
    EXPECT_EQ(terminal.frames, 0);
  ExpectNothingReportedDone();
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// A second hard link would keep the old content after a rename: the file is
// written into, and both names show the new content.
TEST_P(WriterTest, AFileWithASecondLinkIsWrittenInPlace) {
  WriteDataFile(kOld);
  const std::string path = dir.File(store::kDataFileName);
  std::filesystem::create_hard_link(path, dir.File("copy.dat"));
  const ino_t before = InodeOf(path);
  EXPECT_EQ(Run(GetParam().entry), "");
  EXPECT_EQ(ReadDataFile(), GetParam().after);
  EXPECT_EQ(dir.Read("copy.dat"), GetParam().after);
  EXPECT_EQ(InodeOf(path), before);
  EXPECT_EQ(NamesIn(dir.path()),
            (std::vector<std::string>{"copy.dat", "nextdate.dat", kLockFile}));
}

// A directory that takes no new file, or an owner that cannot be given to
// one: the same file gets the new content, cut where it is shorter.
TEST_P(WriterTest, WhereNoTemporaryCanBeMadeTheFileIsWrittenInPlace) {
  const struct {
    testing_support::FakeFileSystem::Call call;
    int error;
  } refusals[] = {{testing_support::FakeFileSystem::Call::kCreateUnique, EACCES},
                  {testing_support::FakeFileSystem::Call::kCreateUnique, EROFS},
                  {testing_support::FakeFileSystem::Call::kSetOwner, EPERM}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.error);
    const bool gives_owner = refusal.call == testing_support::FakeFileSystem::Call::kSetOwner;
    if (gives_owner && geteuid() != 0) continue;  // another group needs root
    WriteDataFile(kOld);
    const std::string path = dir.File(store::kDataFileName);
    if (gives_owner) {
      ASSERT_EQ(chown(path.c_str(), geteuid(), getegid() + 1), 0);
    }
    const ino_t before = InodeOf(path);
    testing_support::FakeFileSystem refusing(file_system);
    refusing.Fail(refusal.call, refusal.error);
    const platform::Services on_refusing(terminal, refusing, clock);
    for (const std::string& input : GetParam().input) terminal.Type(input);
    EXPECT_EQ(Run(GetParam().entry), "");
    EXPECT_EQ(ReadDataFile(), GetParam().after);
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"nextdate.dat", kLockFile}));
  }
}

// Mounting a small tmpfs is Linux's.
#if defined(__linux__)
// A real full disk: a 16 KiB tmpfs holding a 4,090-byte data file and a file
// that takes up all the rest.
TEST_P(WriterTest, AFullDiskLeavesTheOldFileWhole) {
  const std::string disk = dir.File("disk");
  std::filesystem::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() {
      std::filesystem::current_path("/");
      umount2(path.c_str(), MNT_DETACH);
    }
  } unmount{disk};
  std::filesystem::current_path(disk);

  std::string old = kOld;
  while (4090 - old.size() > 64) old += Record(1, 1, 96, std::string(50, 'x'));
  old += Record(1, 1, 96, std::string(4090 - old.size() - 7, 'y'));
  ASSERT_EQ(old.size(), 4090u);
  // The review's keys for the records added here: leave them in place.
  for (int key = 0; key < 80; ++key) terminal.Type("x");
  std::ofstream(disk + "/nextdate.dat", std::ios::binary) << old;
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(1024, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  std::ofstream(disk + "/filler", std::ios::binary | std::ios::app) << 'f' << std::flush;

  EXPECT_EQ(Run(GetParam().entry), console::kDiskFull);
  std::ifstream in(disk + "/nextdate.dat", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  EXPECT_EQ(NamesIn(disk), (std::vector<std::string>{"filler", "nextdate.dat", kLockFile}));
  ExpectNothingReportedDone();
}
#endif

INSTANTIATE_TEST_SUITE_P(Writers, WriterTest, testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
