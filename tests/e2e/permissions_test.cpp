// Directories and files that may not be written, typed at as users would:
// from a read-only directory the home directory's file serves; a command
// that will write says so before it asks anything; a file of the user's in
// root's directory, or one with a second hard link, is written in place.
// Read-only mounts are made the Linux way; elsewhere this file is empty.
#if defined(__linux__)

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kOldHeader = Bytes({1, 27, 96, 2, 9, 96});
const std::string kMom = Record(5, 10, 96, "Mom");
const std::string kOld = kOldHeader + kMom;
// 25 December 1995 plus 7 days.
const std::string kAfterBackup = Bytes({12, 32, 95}) + kOldHeader.substr(3) + kMom;
constexpr uid_t kUser = 4242;

// A small tmpfs, read-only once filled, and away again at the end.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::filesystem::path& where) : where_(where) {
    std::filesystem::create_directories(where);
    mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    error_ = std::strerror(errno);
  }
  ~ReadOnlyMount() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  bool MakeReadOnly() {
    return mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string error_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

TEST(PermissionsEndToEnd, FromAReadOnlyDirectoryTheHomeFileServes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TmuxSession session({.fake_date = "1995-12-25"});
  ReadOnlyMount read_only(session.Home() / "ro");
  if (!read_only.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << read_only.error();
  ASSERT_TRUE(read_only.MakeReadOnly());
  session.WriteDataFile(kOld);
  ASSERT_TRUE(session.RunShell("cd ~/ro"));
  ASSERT_TRUE(session.Clear());

  session.TypeLine("pelmo V");
  ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
  EXPECT_EQ(session.Row(1), PaddedRow("Next Scheduled Backup Date =  1 / 27 / 96"))
      << session.Dump();

  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo B");
  ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
  EXPECT_EQ(session.Row(1), PaddedRow("Backup Date Succesfully Modified to 7 Days from Today"))
      << session.Dump();
  EXPECT_EQ(session.DataFile(), kAfterBackup);
  EXPECT_TRUE(std::filesystem::is_empty(session.Home() / "ro"));
}

TEST(PermissionsEndToEnd, AFileThatCannotBeWrittenIsReportedBeforeTheDateIsAsked) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TmuxSession session({.fake_date = "1995-12-25"});
  ReadOnlyMount read_only(session.Home() / "ro");
  if (!read_only.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << read_only.error();
  WriteFile(session.Home() / "ro" / "nextdate.dat", kOld);
  ASSERT_TRUE(read_only.MakeReadOnly());
  ASSERT_TRUE(session.RunShell("cd ~/ro"));
  ASSERT_TRUE(session.Clear());

  // A reports under its command line; E's review clears the screen first.
  for (const auto& [word, report_row] : {std::pair{"A", 3}, std::pair{"E", 2}}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(session.Clear());
    session.TypeLine(std::string("pelmo ") + word);
    ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.Dump();
    EXPECT_TRUE(std::regex_match(
        session.Row(report_row),
        std::regex(
            "Path/File access error in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *")))
        << session.Dump();
    for (const std::string& row : session.Screen()) {
      EXPECT_EQ(row.find("Input Date for Alarm to Trigger"), std::string::npos);
      EXPECT_EQ(row.find("Press E to remove"), std::string::npos);
    }
    session.Type("q");
    ASSERT_TRUE(RunEnds(session));
    EXPECT_EQ(ReadWholeFile(session.Home() / "ro" / "nextdate.dat"), kOld);
  }
}

// A file size limit: the report of a full disk, not a run killed without a
// word, and the file as it was.
TEST(PermissionsEndToEnd, AFileSizeLimitIsADiskFull) {
  TmuxSession session({.fake_date = "1995-12-25"});
  session.WriteDataFile(kOld);
  ASSERT_TRUE(session.RunShell("limited() { prlimit --fsize=8 pelmo \"$1\"; }"));
  ASSERT_TRUE(session.Clear());
  session.TypeLine("limited B");
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.Dump();
  EXPECT_TRUE(std::regex_match(
      session.Row(3),
      std::regex("Disk full in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *")))
      << session.Dump();
  session.Type("q");
  ASSERT_TRUE(RunEnds(session));
  EXPECT_EQ(session.DataFile(), kOld);
  for (const auto& entry : std::filesystem::directory_iterator(session.Home()))
    EXPECT_EQ(entry.path().filename().string().find(".pelmo-tmp-"), std::string::npos);
}

// Whether every directory down to directory lets other users through.
bool OthersCanReach(const std::filesystem::path& directory) {
  for (std::filesystem::path at = std::filesystem::canonical(directory);; at = at.parent_path()) {
    const auto perms = std::filesystem::status(at).permissions();
    if ((perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) return false;
    if (at == at.root_path()) return true;
  }
}

// libfaketime names its semaphore and memory by the pid of the run and
// leaves them behind when the run is killed. Another user's run that gets
// such a pid cannot open root's leftover and ends before main; so the
// leftovers of runs that are gone are removed first.
void RemoveFaketimeLeftovers() {
  const std::regex name("(sem\\.faketime_sem_|faketime_shm_)([0-9]+)");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    std::smatch match;
    const std::string file = entry.path().filename().string();
    if (!std::regex_match(file, match, name)) continue;
    const pid_t run = static_cast<pid_t>(std::stol(match[2].str()));
    if (kill(run, 0) != 0 && errno == ESRCH) std::filesystem::remove(entry.path(), ignored);
  }
}

// The user's own file where the user may not make one, run as that user.
class AnotherUserTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    // A directory the other user can reach, outside the session's own.
    const std::filesystem::path temporaries = std::filesystem::temp_directory_path();
    if (!OthersCanReach(temporaries))
      GTEST_SKIP() << temporaries << " (TMPDIR) is closed to other users";
    std::string pattern = (temporaries / "pelmo-e2e-user-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    place_ = pattern;
    std::filesystem::permissions(
        place_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
    RemoveFaketimeLeftovers();
    ASSERT_TRUE(session_.RunShell("as_user() { setpriv --reuid=" + std::to_string(kUser) +
                                  " --regid=" + std::to_string(kUser) +
                                  " --clear-groups pelmo \"$1\"; }"));
  }
  void TearDown() override {
    if (!place_.empty()) std::filesystem::remove_all(place_);
  }

  // The user's file at path, 0644.
  void GiveFile(const std::filesystem::path& path) const {
    WriteFile(path, kOld);
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
  }

  // "as_user B" in directory: the row above the cursor gives B.
  void BackupAsTheUser(const std::filesystem::path& directory) {
    ASSERT_TRUE(session_.RunShell("cd " + directory.string()));
    ASSERT_TRUE(session_.Clear());
    session_.TypeLine("as_user B");
    ASSERT_TRUE(session_.WaitForPrompt()) << session_.Dump();
    EXPECT_EQ(session_.Row(1), PaddedRow("Backup Date Succesfully Modified to 7 Days from Today"))
        << session_.Dump();
  }

  TmuxSession session_{{.fake_date = "1995-12-25"}};
  std::filesystem::path place_;
};

TEST_F(AnotherUserTest, TheUsersFileInRootsDirectoryIsWrittenInPlace) {
  const std::filesystem::path file = place_ / "nextdate.dat";
  GiveFile(file);
  const ino_t before = InodeOf(file);
  BackupAsTheUser(place_);
  EXPECT_EQ(ReadWholeFile(file), kAfterBackup);
  EXPECT_EQ(InodeOf(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(place_), {}), 1);
}

TEST_F(AnotherUserTest, AHardLinkedFileKeepsItsLink) {
  const std::filesystem::path own = place_ / "own";
  std::filesystem::create_directory(own);
  ASSERT_EQ(chown(own.c_str(), kUser, kUser), 0);
  GiveFile(own / "nextdate.dat");
  std::filesystem::create_hard_link(own / "nextdate.dat", own / "copy.dat");
  BackupAsTheUser(own);
  EXPECT_EQ(ReadWholeFile(own / "nextdate.dat"), kAfterBackup);
  EXPECT_EQ(ReadWholeFile(own / "copy.dat"), kAfterBackup);
  EXPECT_EQ(InodeOf(own / "nextdate.dat"), InodeOf(own / "copy.dat"));
}

// Another user can open the directory but not the lock file: holding the
// directory's lock holds the user's run up no more.
TEST_F(AnotherUserTest, AnotherUsersLockHoldsNothingUp) {
  const std::filesystem::path own = place_ / "own";
  std::filesystem::create_directory(own);
  ASSERT_EQ(chown(own.c_str(), kUser, kUser), 0);
  GiveFile(own / "nextdate.dat");
  BackupAsTheUser(own);  // makes the lock file
  GiveFile(own / "nextdate.dat");
  const std::string attacker = "setpriv --reuid=4343 --regid=4343 --clear-groups ";
  ASSERT_TRUE(session_.RunShell(attacker + "flock " + own.string() + " sleep 30 & sleep 0.2"));
  EXPECT_NE(std::system((attacker + "flock -n " + (own / "nextdate.dat.pelmo-lock").string() +
                         " true 2>/dev/null")
                            .c_str()),
            0)
      << "another user could take the lock";
  BackupAsTheUser(own);
  EXPECT_EQ(ReadWholeFile(own / "nextdate.dat"), kAfterBackup);
  EXPECT_TRUE(session_.RunShell("kill %1"));
}

}  // namespace
}  // namespace e2e

#endif  // defined(__linux__)
