// Two real users: the user runs pelmo as a system account with a group of its
// own (setpriv), and nobody, the other user, owns directories near its data
// and races it. Nothing of the user's ever lands where the other user could
// read or change it; a home that only the user's own group may write serves,
// one that a shared group may write is refused with a line on stderr; a
// rewrite gives no one new access; a link to an empty data file stays a link.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct User {
  uid_t uid;
  gid_t gid;
};

const std::string kOld = Bytes({1, 27, 96, 2, 9, 96}) + Record(6, 15, 96, "Mom");

// Today's date plus days, as a due date is stored.
std::string DueIn(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  return Bytes({today.tm_mon + 1, today.tm_mday + days, today.tm_year});
}

// kOld after B, today.
std::string AfterBackup() { return DueIn(7) + kOld.substr(3); }
// What an alarm run types: a date, then the text that must not leak.
constexpr const char* kAlarmInput = "6/15/96\\nsecret\\n";

// A user other than root whose primary group holds no one else: the first
// such entry of the user database (daemon, on Debian).
std::optional<User> UserWithAGroupOfItsOwn() {
  std::vector<std::pair<User, std::string>> users;
  std::map<gid_t, int> primary_members;
  setpwent();
  while (const passwd* entry = getpwent()) {
    users.push_back({{entry->pw_uid, entry->pw_gid}, entry->pw_name});
    ++primary_members[entry->pw_gid];
  }
  endpwent();
  for (const auto& [user, name] : users) {
    if (user.uid == 0 || primary_members[user.gid] != 1) continue;
    const group* own = getgrgid(user.gid);
    if (own == nullptr) continue;
    bool alone = true;
    for (char** member = own->gr_mem; *member != nullptr; ++member) alone &= name == *member;
    if (alone) return user;
  }
  return std::nullopt;
}

std::optional<User> Nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

// Without libfaketime: its shared clock and the semaphores of its runs are
// root's, which another user may not open, and it stops the run then.
std::string As(const User& user, const std::string& command) {
  return "setpriv --reuid=" + std::to_string(user.uid) + " --regid=" + std::to_string(user.gid) +
         " --clear-groups " + command;
}

void Give(const fs::path& path, const User& user) {
  ASSERT_EQ(lchown(path.c_str(), user.uid, user.gid), 0) << path;
}

// Every file under a directory that belongs to user, links included.
std::vector<fs::path> FilesOf(const fs::path& directory, const User& user) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) == 0 && status.st_uid == user.uid &&
        !S_ISDIR(status.st_mode))
      found.push_back(entry.path());
  }
  return found;
}

class TwoUsersTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "two users need root to start them";
    user_ = UserWithAGroupOfItsOwn();
    other_ = Nobody();
    if (!user_ || !other_) GTEST_SKIP() << "no user with a group of its own, or no nobody";
    ASSERT_EQ(std::system("setpriv --help > /dev/null 2>&1"), 0)
        << "these tests need setpriv (Debian package util-linux)";
    session_ = std::make_unique<TmuxSession>();
    // The session's own directory is root's; the user must reach the home in it.
    fs::permissions(Place(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    Give(Home(), *user_);
    fs::permissions(Home(), fs::perms::owner_all);
  }

  const fs::path& Home() const { return session_->Home(); }
  // Beside the home: root's, where the other user's directories go.
  fs::path Place() const { return Home().parent_path(); }
  fs::path DataFile() const { return Home() / "nextdate.dat"; }

  void WriteUsersFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    Give(path, *user_);
  }
  fs::path MakeDirectory(const fs::path& path, const User& owner, fs::perms perms) {
    fs::create_directory(path);
    Give(path, owner);
    fs::permissions(path, perms);
    return path;
  }

  // One line at the shell, as the user, waited for: pelmo WORD with the
  // input from a pipe (its failure report then ends at the end of input),
  // stderr added to a file of root's. times runs it so often in a row.
  void RunAsUser(const std::string& word, const std::string& input, int times = 1) {
    std::string run = "printf '" + input + "' | " + As(*user_, "pelmo " + word);
    if (times > 1) run = "for i in $(seq " + std::to_string(times) + "); do " + run + "; done";
    session_->TypeLine(run + " 2>>" + (Place() / "stderr").string());
    ASSERT_TRUE(session_->WaitForPrompt(std::chrono::milliseconds(5000 + 500 * times)))
        << session_->Dump();
  }
  std::string Stderr() const { return ReadWholeFile(Place() / "stderr").value_or(""); }

  std::optional<User> user_;
  std::optional<User> other_;
  std::unique_ptr<TmuxSession> session_;
};

// Debian's OpenSSH rule: a directory its group may write is the user's
// alone when the user is the group's only member.
TEST_F(TwoUsersTest, AHomeOnlyItsOwnGroupMayWriteServesASharedGroupsDoesNot) {
  WriteUsersFile(DataFile(), kOld);
  fs::permissions(Home(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
  RunAsUser("B", "");
  EXPECT_EQ(ReadWholeFile(DataFile()), AfterBackup()) << session_->Dump();
  EXPECT_EQ(Stderr(), "");

  WriteUsersFile(DataFile(), kOld);
  ASSERT_EQ(chown(Home().c_str(), user_->uid, other_->gid), 0);
  fs::permissions(Home(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
  ASSERT_TRUE(session_->Clear());
  RunAsUser("B", "");
  const std::regex report(
      "Path/File access error in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *");
  const std::vector<std::string> screen = session_->Screen();
  EXPECT_TRUE(std::any_of(screen.begin(), screen.end(), [&](const std::string& row) {
    return std::regex_match(row, report);
  })) << session_->Dump();
  EXPECT_EQ(ReadWholeFile(DataFile()), kOld);
  EXPECT_NE(
      Stderr().find("(the directory " + Home().string() + " is writable by its group)\n"),
      std::string::npos)
      << Stderr();
  for (const fs::path& file : FilesOf(Home(), *user_))
    EXPECT_EQ(file.filename().string().find(".pelmo-tmp-"), std::string::npos) << file;
}

// Started in the other user's directory, beside his data file: the user's
// own home file takes the change, and stderr says why his was passed over.
TEST_F(TwoUsersTest, TheOtherUsersDataFileIsPassedOverForTheHomeFile) {
  const fs::path theirs =
      MakeDirectory(Place() / "other", *other_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(theirs / "nextdate.dat", std::ios::binary) << kOld;
  Give(theirs / "nextdate.dat", *other_);
  WriteUsersFile(DataFile(), kOld);
  ASSERT_TRUE(session_->RunShell("cd " + theirs.string()));

  RunAsUser("B", "");

  EXPECT_EQ(ReadWholeFile(DataFile()), AfterBackup()) << session_->Dump();
  EXPECT_EQ(ReadWholeFile(theirs / "nextdate.dat"), kOld);
  EXPECT_EQ(Stderr(), "pelmo: the directory " + theirs.string() +
                          " is another user's: the data file of the home directory is used "
                          "instead\n");
}

// The data file's name leads into the other user's directory, through links
// at every depth, relative and absolute, or through a directory of the
// user's inside his: every such run fails and says why, and the alarm's text
// reaches nothing of his.
TEST_F(TwoUsersTest, ALinkIntoTheOtherUsersDirectoryAtAnyDepthIsRefused) {
  const fs::perms open = fs::perms::all;
  const fs::path share = MakeDirectory(Place() / "share", *other_, open);
  const struct {
    const char* name;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"two directory links deep",
       [&] {
         fs::create_symlink(share, Home() / "two");
         fs::create_symlink("two", Home() / "one");
         fs::create_symlink("one/nextdate.dat", DataFile());
       },
       "the directory " + share.string() + " is another user's"},
      {"straight into it", [&] { fs::create_symlink(share / "nextdate.dat", DataFile()); },
       "the directory " + share.string() + " is another user's"},
      {"relative, to a directory of the user's inside his",
       [&] {
         MakeDirectory(share / "vdir", *user_, fs::perms::owner_all);
         WriteUsersFile(share / "vdir" / "nextdate.dat", kOld);
         fs::create_symlink("../share/vdir/nextdate.dat", DataFile());
       },
       "the directory " + share.string() + " is another user's"},
      {"a link of the user's in his directory, back to the user's own file",
       [&] {
         MakeDirectory(Home() / "store", *user_, fs::perms::owner_all);
         WriteUsersFile(Home() / "store" / "nextdate.dat", kOld);
         fs::create_symlink(Home() / "store" / "nextdate.dat", share / "back");
         Give(share / "back", *user_);
         fs::create_symlink(share / "back", DataFile());
       },
       "the directory " + share.string() + " is another user's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(Home())) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(share)) fs::remove_all(entry.path());
    fs::remove(Place() / "stderr");
    c.make();
    for (const fs::path& link : {DataFile(), Home() / "one", Home() / "two"})
      if (fs::is_symlink(link)) Give(link, *user_);

    RunAsUser("A", kAlarmInput);

    EXPECT_NE(Stderr().find("(" + c.why + ")\n"), std::string::npos) << Stderr();
    for (const auto& entry : fs::recursive_directory_iterator(share)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      EXPECT_EQ(ReadWholeFile(entry.path()).value_or("").find("secret"), std::string::npos)
          << entry.path();
      EXPECT_TRUE(entry.path().filename() == "nextdate.dat") << "made there: " << entry.path();
    }
    EXPECT_TRUE(fs::is_symlink(DataFile()));
  }
}

// The other user swaps a directory of the path for his own, again and again,
// while the user writes: afterwards nothing of the user's is in any
// directory of his but what was there before.
TEST_F(TwoUsersTest, ASwappedDirectoryGetsNothingOfTheUsers) {
  const fs::path pub = MakeDirectory(Place() / "pub", *other_, fs::perms::all);
  const fs::path vdir = MakeDirectory(pub / "vdir", *user_, fs::perms::owner_all);
  const fs::path evil = MakeDirectory(pub / "evil", *other_, fs::perms::all);
  WriteUsersFile(vdir / "nextdate.dat", kOld);
  fs::create_symlink(vdir / "nextdate.dat", DataFile());
  Give(DataFile(), *user_);

  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(other_->gid) != 0 || setuid(other_->uid) != 0) _exit(2);
    for (int swap = 0; swap < 2000000; ++swap)
      renameat2(AT_FDCWD, vdir.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
    _exit(0);
  }
  ASSERT_GT(swapper, 0);
  RunAsUser("A", kAlarmInput, 20);
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);

  // Every run tried, and said why it would not.
  const std::string refusal = "(the directory " + pub.string() + " is another user's)\n";
  int refused = 0;
  for (std::size_t at = Stderr().find(refusal); at != std::string::npos;
       at = Stderr().find(refusal, at + 1))
    ++refused;
  EXPECT_EQ(refused, 20) << Stderr();

  const std::vector<fs::path> left = FilesOf(pub, *user_);
  ASSERT_EQ(left.size(), 1u) << "the user's files in his directory: " << left.size();
  EXPECT_EQ(left.front().filename(), "nextdate.dat");
  EXPECT_EQ(ReadWholeFile(left.front()), kOld);
  for (const auto& entry : fs::recursive_directory_iterator(pub)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(ReadWholeFile(entry.path()).value_or("").find("secret"), std::string::npos);
    }
  }
}

// A directory's default access list would hand the other user the new file:
// the rewrite has no list, as the old file had none.
TEST_F(TwoUsersTest, ADefaultAccessListGivesTheOtherUserNothing) {
  ASSERT_EQ(std::system("setfacl --help > /dev/null 2>&1"), 0)
      << "this test needs setfacl (Debian package acl)";
  WriteUsersFile(DataFile(), kOld);
  fs::permissions(DataFile(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string grant =
      "setfacl -d -m u:" + std::to_string(other_->uid) + ":rw " + Home().string();
  if (std::system(grant.c_str()) != 0) GTEST_SKIP() << "no access lists on this file system";

  RunAsUser("B", "");

  EXPECT_EQ(ReadWholeFile(DataFile()), AfterBackup()) << session_->Dump();
  char list[256];
  EXPECT_LT(getxattr(DataFile().c_str(), "system.posix_acl_access", list, sizeof list), 0)
      << "the rewrite has an access list";
  struct stat status {};
  ASSERT_EQ(stat(DataFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_uid, user_->uid);
}

// A first run through the user's link to an empty file writes through it,
// in the home directory and from elsewhere alike; the link stays a link.
TEST_F(TwoUsersTest, ALinkToAnEmptyFileIsWrittenThroughAndKept) {
  const fs::path store = MakeDirectory(Home() / "store", *user_, fs::perms::owner_all);
  WriteUsersFile(store / "nextdate.dat", "");
  fs::create_symlink("store/nextdate.dat", DataFile());
  Give(DataFile(), *user_);
  const fs::path elsewhere = MakeDirectory(Home() / "elsewhere", *user_, fs::perms::owner_all);
  WriteUsersFile(store / "other.dat", "");
  fs::create_symlink("../store/other.dat", elsewhere / "nextdate.dat");
  Give(elsewhere / "nextdate.dat", *user_);

  RunAsUser("", "\\n");
  ASSERT_TRUE(session_->RunShell("cd elsewhere"));
  RunAsUser("", "\\n");

  EXPECT_TRUE(fs::is_symlink(DataFile()));
  EXPECT_EQ(ReadWholeFile(store / "nextdate.dat"), DueIn(7) + DueIn(20)) << session_->Dump();
  EXPECT_TRUE(fs::is_symlink(elsewhere / "nextdate.dat"));
  EXPECT_EQ(ReadWholeFile(store / "other.dat"), "") << "the first run writes the home's file";
  EXPECT_EQ(Stderr(), "");
}

}  // namespace
}  // namespace e2e
