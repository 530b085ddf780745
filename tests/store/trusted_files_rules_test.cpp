// The rule of which files a run may use, on a disk in memory: every link of
// a chain and every directory it passes is checked, not just the name.
#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "store/trusted_files.h"
#include "tests/support/crash_file_system.h"

namespace {

using platform::FileKind;
using testing_support::CrashFileSystem;
using testing_support::Disk;

// The numbers only have to differ from each other and from 0, which stands for root in the cases
// below.
constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 4242;
constexpr std::uint32_t kTeam = 5000;  // a group of the user and another
const std::string kHome = "/home/user";

// The owner's number is also used as the group, so the file belongs to a group of the owner's own.
// Mode 0644 lets nobody but the owner write, which leaves ownership as the thing a case varies.
Disk::File Regular(std::uint32_t owner) {
  return {FileKind::kRegular, "111111", owner, owner, 0644, {}};
}
// A link keeps its target in the field that holds a regular file's content. Its mode is 0777, as
// links have on Linux, where those bits grant nothing, so a refusal of a link has to come from its
// owner.
Disk::File LinkTo(const std::string& target, std::uint32_t owner = kUser) {
  return {FileKind::kLink, target, owner, owner, 0777, {}};
}

// A case that gives only an error expects an empty reason as well. With error 0 and no file, the
// test checks nothing about where the name leads, which is how NothingThere is written.
struct RuleCase {
  const char* name;
  std::function<void(Disk&)> make;  // the home, /shared, /open and /sticky are there
  int error;                        // what Resolve gives
  std::string file = {};            // where it leads, when it may be used
  std::string why = {};             // what a refusal says
  std::string working_directory = kHome;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// No state is shared: each case builds its own disk. These cases run as Rules/TrustRuleTest, the
// plain tests further down as TrustRuleTest, which matters when filtering.
class TrustRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(TrustRuleTest, ResolvesOrRefuses) {
  const RuleCase& c = GetParam();
  Disk disk;
  disk.folders["/"] = {0, 0755, {}};
  disk.folders["/home"] = {0, 0755, {}};
  disk.folders[kHome] = {kUser, 0700, {}};
  disk.folders["/shared"] = {0, 0775, {}};  // root's group, and the user is not in it
  disk.folders["/open"] = {0, 0777, {}};
  disk.folders["/sticky"] = {0, 01777, {}};
  // Runs after the common directories are laid out, so that a case can replace one of them, as
  // AHomeASharedGroupMayWrite does with the home, and before the file system is made from the
  // disk.
  c.make(disk);
  // Only kTeam is listed with members, so it is the one group here known to hold somebody besides
  // the user.
  CrashFileSystem files(disk, {.working_directory = c.working_directory,
                               .home = kHome,
                               .user = kUser,
                               .groups = {{kTeam, {kUser, kOther}}}});

  // Compared for successes too: a name that may be used must leave the reason empty.
  store::ResolvedFile resolved;
  std::string why;
  EXPECT_EQ(store::Resolve(files, "nextdate.dat", &resolved, &why), c.error);
  EXPECT_EQ(why, c.why);
  if (c.error == 0 && !c.file.empty()) {
    EXPECT_TRUE(resolved.exists);
    // The path is the end of the chain, not the name asked for: with nextdate.dat linked to
    // sync.dat it is /home/user/sync.dat.
    EXPECT_EQ(resolved.path, c.file);
    // Named in the directory it was found in, whatever led there.
    platform::FileStatus there;
    // Looks the file up again by directory and last name, as a later open would, and wants the
    // same inode that was checked. A directory and name that did not belong together would show
    // here even if the path were right.
    EXPECT_EQ(files.Status(resolved.at(), resolved.name, &there), 0);
    EXPECT_EQ(there.inode, resolved.status.inode);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TrustRuleTest,
    testing::Values(
        RuleCase{"TheUsersFile", [](Disk& d) { d.Put(kHome + "/nextdate.dat", Regular(kUser)); }, 0,
                 kHome + "/nextdate.dat"},
        RuleCase{"RootsFile", [](Disk& d) { d.Put(kHome + "/nextdate.dat", Regular(0)); }, 0,
                 kHome + "/nextdate.dat"},
        RuleCase{"AnotherUsersFile",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", Regular(kOther)); }, EACCES, "",
                 kHome + "/nextdate.dat is another user's"},
        RuleCase{"ADirectory",
                 [](Disk& d) {
                   // The user owns it and no one else may write to it, so the refusal can only be
                   // for its kind.
                   d.folders[kHome + "/nextdate.dat"] = {kUser, 0755, {}};
                 },
                 EISDIR, "", kHome + "/nextdate.dat is a directory"},
        RuleCase{"AFifo",
                 [](Disk& d) {
                   d.Put(kHome + "/nextdate.dat", {FileKind::kOther, "", kUser, kUser, 0644, {}});
                 },
                 ENXIO, "", kHome + "/nextdate.dat is not a regular file"},
        RuleCase{"NothingThere", [](Disk&) {}, 0},
        RuleCase{"TheUsersLinkToTheUsersFile",
                 [](Disk& d) {
                   // The relative target counts from the directory holding the link, which gives
                   // /home/user/sync.dat.
                   d.Put(kHome + "/sync.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("sync.dat"));
                 },
                 0, kHome + "/sync.dat"},
        RuleCase{"AnotherUsersLink",
                 [](Disk& d) {
                   // The target is the user's own and would pass by itself; the link's owner alone
                   // decides this case.
                   d.Put(kHome + "/sync.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("sync.dat", kOther));
                 },
                 EACCES, "", "the link /home/user/nextdate.dat is another user's"},
        // The first hop is the user's; the second was planted.
        RuleCase{"AnotherUsersLinkAtTheSecondHop",
                 [](Disk& d) {
                   // Both ends are the user's and /sticky is acceptable, as
                   // AFileInAStickyDirectory shows, so only a check of the middle link's owner can
                   // refuse this.
                   d.Put(kHome + "/.bashrc", Regular(kUser));
                   d.Put("/sticky/v.dat", LinkTo(kHome + "/.bashrc", kOther));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/sticky/v.dat"));
                 },
                 EACCES, "", "the link /sticky/v.dat is another user's"},
        // Anyone in the group could put a link in the file's place.
        RuleCase{"AFileInADirectoryOthersMayWrite",
                 [](Disk& d) {
                   d.Put("/shared/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/shared/v.dat"));
                 },
                 EACCES, "", "the directory /shared is writable by its group"},
        RuleCase{"AFileInAStickyDirectory",
                 [](Disk& d) {
                   // In a sticky directory an entry can be renamed or removed only by its owner,
                   // the directory's owner or root. That is why mode 01777 passes here while /open
                   // with 0777 does not.
                   d.Put("/sticky/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/sticky/v.dat"));
                 },
                 0, "/sticky/v.dat"},
        RuleCase{"ADirectoryOfAnotherUser",
                 [](Disk& d) {
                   // Mode 0755 shuts out other writers, but the owner can still replace any entry,
                   // so the user's own file inside does not help.
                   d.folders["/theirs"] = {kOther, 0755, {}};
                   d.Put("/theirs/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/theirs/v.dat"));
                 },
                 EACCES, "", "the directory /theirs is another user's"},
        RuleCase{"ALinkLeadingNowhere",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", LinkTo("made")); }, ELOOP},
        RuleCase{"ALinkIntoAMissingDirectory",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", LinkTo("/gone/made")); }, ELOOP},
        RuleCase{"ALoopOfLinks",
                 [](Disk& d) {
                   // Neither name ever reaches a file. The error is the same ELOOP as for a link
                   // leading nowhere, and no reason is given.
                   d.Put(kHome + "/nextdate.dat", LinkTo("other"));
                   d.Put(kHome + "/other", LinkTo("nextdate.dat"));
                 },
                 ELOOP},
        // Each link the user's own, the last directory anyone's: every hop
        // is followed and the directory it ends in checked.
        RuleCase{"DirectoryLinksTwoLevelsDeep",
                 [](Disk& d) {
                   // The way goes from one/nextdate.dat to two/nextdate.dat to /open/nextdate.dat.
                   // Both directory links lie in the user's home, so a check of the links alone
                   // would let this through.
                   d.Put("/open/nextdate.dat", Regular(kUser));
                   d.Put(kHome + "/two", LinkTo("/open"));
                   d.Put(kHome + "/one", LinkTo("two"));
                   d.Put(kHome + "/nextdate.dat", LinkTo("one/nextdate.dat"));
                 },
                 EACCES, "", "the directory /open is writable by others"},
        RuleCase{"DirectoryLinksTwoLevelsDeepToTheUsersOwn",
                 [](Disk& d) {
                   // The same chain with a good end: one leads to ./two, that to /home/user/store,
                   // and the path given back holds neither the links nor the dot.
                   d.folders[kHome + "/store"] = {kUser, 0700, {}};
                   d.Put(kHome + "/store/v.dat", Regular(kUser));
                   d.Put(kHome + "/two", LinkTo(kHome + "/store"));
                   d.Put(kHome + "/one", LinkTo("./two"));
                   d.Put(kHome + "/nextdate.dat", LinkTo("one/v.dat"));
                 },
                 0, kHome + "/store/v.dat"},
        // The user's own directory, inside one anyone may change: it could be
        // swapped for another's at any moment.
        RuleCase{"AUsersDirectoryInsideAnOpenOne",
                 [](Disk& d) {
                   d.folders["/open/mine"] = {kUser, 0700, {}};
                   d.Put("/open/mine/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/open/mine/v.dat"));
                 },
                 EACCES, "", "the directory /open is writable by others"},
        RuleCase{"TheCurrentDirectoryInsideAnOpenOne",
                 [](Disk& d) {
                   // No link is involved: the plain name is found in a 0700 directory of the
                   // user's. The refusal shows that the directories above the working directory
                   // are checked too.
                   d.folders["/open/mine"] = {kUser, 0700, {}};
                   d.Put("/open/mine/nextdate.dat", Regular(kUser));
                 },
                 EACCES, "", "the directory /open is writable by others", "/open/mine"},
        RuleCase{"ALinkThroughTheParent",
                 [](Disk& d) {
                   // From /home/user the target climbs to /home, comes down to user/sub, climbs
                   // back to /home/user and enters sub again. The expected path has every ".."
                   // worked out.
                   d.folders[kHome + "/sub"] = {kUser, 0700, {}};
                   d.Put(kHome + "/sub/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("../user/sub/../sub/v.dat"));
                 },
                 0, kHome + "/sub/v.dat"},
        RuleCase{"ALinkThroughTheParentOfTheRoot",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", LinkTo("../../../../home/user/a")); },
                 ELOOP},
        // The group of its own: no one else may change it.
        RuleCase{"AHomeItsOwnGroupMayWrite",
                 [](Disk& d) {
                   // Only the mode changes, so the group stays the one the home was set up with.
                   // Compare the next case, which has the same 0775 but a group with another
                   // member.
                   d.folders[kHome].mode = 0775;
                   d.Put(kHome + "/nextdate.dat", Regular(kUser));
                 },
                 0, kHome + "/nextdate.dat"},
        RuleCase{"AHomeASharedGroupMayWrite",
                 [](Disk& d) {
                   // The fourth value is the directory's group. kOther is in kTeam, so the group's
                   // write bit lets another user change the home, and the user's ownership does
                   // not make up for that.
                   d.folders[kHome] = {kUser, 0775, {}, kTeam};
                   d.Put(kHome + "/nextdate.dat", Regular(kUser));
                 },
                 EACCES, "", "the directory /home/user is writable by its group"}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Tries the directory rule by itself, without a disk: it gets just a status and the user's number.
TEST(TrustRuleTest, UnchangeableDirectories) {
  const auto directory = [](std::uint32_t owner, std::uint32_t mode) {
    return platform::FileStatus{FileKind::kDirectory, owner, owner, mode, 1, 1, 2, 0};
  };
  // Directories of the user and of root pass when no one else may write to them, and root's may
  // even be open to everyone if it is sticky.
  EXPECT_TRUE(store::Unchangeable(directory(kUser, 0755), kUser));
  EXPECT_TRUE(store::Unchangeable(directory(0, 0755), kUser));
  EXPECT_TRUE(store::Unchangeable(directory(0, 01777), kUser));
  // Each of these fails for a different reason: the group's write bit, the write bit for others
  // without the sticky bit, and an owner who is neither the user nor root, even at 0700.
  EXPECT_FALSE(store::Unchangeable(directory(0, 0775), kUser));
  EXPECT_FALSE(store::Unchangeable(directory(kUser, 0757), kUser));
  EXPECT_FALSE(store::Unchangeable(directory(kOther, 0700), kUser));
}

// The name checked and the file opened must be one: a file put in its place
// between the two is refused, not read.
TEST(TrustRuleTest, AFileSwappedInAfterTheCheckIsRefused) {
  class Swapping : public CrashFileSystem {
   public:
    using CrashFileSystem::CrashFileSystem;
    // Replaces the file at the last moment: the old one is removed, a new one made under the same
    // name, and the base class then opens that one. The caller gets a handle to a file it never
    // checked.
    int Open(int directory, const std::string& name, platform::Access access,
             int* handle) override {
      // Each open finds another file than the check saw.
      Remove(directory, name);
      int made = -1;
      Create(directory, name, 0600, &made);
      // Closed first, so that the handle passed back is the one from the open itself.
      Close(made);
      return CrashFileSystem::Open(directory, name, access, handle);
    }
  };
  Disk disk;
  disk.folders["/"] = {0, 0755, {}};
  disk.folders["/home"] = {0, 0755, {}};
  disk.folders[kHome] = {kUser, 0700, {}};
  // This file in this home is what the case TheUsersFile accepts, so resolving the name gives no
  // cause for refusal and the error has to come from the swap.
  disk.Put(kHome + "/nextdate.dat", Regular(kUser));
  Swapping files(disk, {.working_directory = kHome, .home = kHome, .user = kUser});
  store::ResolvedFile resolved;
  int handle = -1;
  EXPECT_EQ(
      store::OpenChecked(files, "nextdate.dat", platform::Access::kReadOnly, &resolved, &handle),
      EACCES);
}

}  // namespace
