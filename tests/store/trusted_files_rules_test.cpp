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

constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 4242;
const std::string kHome = "/home/user";

Disk::File Regular(std::uint32_t owner) {
  return {FileKind::kRegular, "111111", owner, owner, 0644, {}};
}
Disk::File LinkTo(const std::string& target, std::uint32_t owner = kUser) {
  return {FileKind::kLink, target, owner, owner, 0777, {}};
}

struct RuleCase {
  const char* name;
  std::function<void(Disk&)> make;  // the home, /shared and /sticky are there
  int error;                        // what Resolve gives
  std::string file = {};            // where it leads, when it may be used
};
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class TrustRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(TrustRuleTest, ResolvesOrRefuses) {
  const RuleCase& c = GetParam();
  Disk disk;
  disk.folders["/"] = {0, 0755, {}};
  disk.folders["/home"] = {0, 0755, {}};
  disk.folders[kHome] = {kUser, 0700, {}};
  disk.folders["/shared"] = {0, 0775, {}};  // a group may write it
  disk.folders["/sticky"] = {0, 01777, {}};
  c.make(disk);
  CrashFileSystem files(disk, {.working_directory = kHome, .home = kHome, .user = kUser});

  store::ResolvedFile resolved;
  EXPECT_EQ(store::Resolve(files, "nextdate.dat", &resolved), c.error);
  if (c.error == 0 && !c.file.empty()) {
    EXPECT_TRUE(resolved.exists);
    EXPECT_EQ(resolved.path, c.file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TrustRuleTest,
    testing::Values(
        RuleCase{"TheUsersFile", [](Disk& d) { d.Put(kHome + "/nextdate.dat", Regular(kUser)); }, 0,
                 "nextdate.dat"},
        RuleCase{"RootsFile", [](Disk& d) { d.Put(kHome + "/nextdate.dat", Regular(0)); }, 0,
                 "nextdate.dat"},
        RuleCase{"AnotherUsersFile",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", Regular(kOther)); }, EACCES},
        RuleCase{"ADirectory",
                 [](Disk& d) {
                   d.folders[kHome + "/nextdate.dat"] = {kUser, 0755, {}};
                 },
                 EISDIR},
        RuleCase{"AFifo",
                 [](Disk& d) {
                   d.Put(kHome + "/nextdate.dat", {FileKind::kOther, "", kUser, kUser, 0644, {}});
                 },
                 ENXIO},
        RuleCase{"NothingThere", [](Disk&) {}, 0},
        RuleCase{"TheUsersLinkToTheUsersFile",
                 [](Disk& d) {
                   d.Put(kHome + "/sync.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("sync.dat"));
                 },
                 0, "sync.dat"},
        RuleCase{"AnotherUsersLink",
                 [](Disk& d) {
                   d.Put(kHome + "/sync.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("sync.dat", kOther));
                 },
                 EACCES},
        // The first hop is the user's; the second was planted.
        RuleCase{"AnotherUsersLinkAtTheSecondHop",
                 [](Disk& d) {
                   d.Put(kHome + "/.bashrc", Regular(kUser));
                   d.Put("/sticky/v.dat", LinkTo(kHome + "/.bashrc", kOther));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/sticky/v.dat"));
                 },
                 EACCES},
        // Anyone in the group could put a link in the file's place.
        RuleCase{"AFileInADirectoryOthersMayWrite",
                 [](Disk& d) {
                   d.Put("/shared/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/shared/v.dat"));
                 },
                 EACCES},
        RuleCase{"AFileInAStickyDirectory",
                 [](Disk& d) {
                   d.Put("/sticky/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/sticky/v.dat"));
                 },
                 0, "/sticky/v.dat"},
        RuleCase{"ADirectoryOfAnotherUser",
                 [](Disk& d) {
                   d.folders["/theirs"] = {kOther, 0755, {}};
                   d.Put("/theirs/v.dat", Regular(kUser));
                   d.Put(kHome + "/nextdate.dat", LinkTo("/theirs/v.dat"));
                 },
                 EACCES},
        RuleCase{"ALinkLeadingNowhere",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", LinkTo("made")); }, ELOOP},
        RuleCase{"ALinkIntoAMissingDirectory",
                 [](Disk& d) { d.Put(kHome + "/nextdate.dat", LinkTo("/gone/made")); }, ELOOP},
        RuleCase{"ALoopOfLinks",
                 [](Disk& d) {
                   d.Put(kHome + "/nextdate.dat", LinkTo("other"));
                   d.Put(kHome + "/other", LinkTo("nextdate.dat"));
                 },
                 ELOOP}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(TrustRuleTest, UnchangeableDirectories) {
  const auto directory = [](std::uint32_t owner, std::uint32_t mode) {
    return platform::FileStatus{FileKind::kDirectory, owner, owner, mode, 1, 1, 2, 0};
  };
  EXPECT_TRUE(store::Unchangeable(directory(kUser, 0755), kUser));
  EXPECT_TRUE(store::Unchangeable(directory(0, 0755), kUser));
  EXPECT_TRUE(store::Unchangeable(directory(0, 01777), kUser));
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
    int Open(int directory, const std::string& name, platform::Access access,
             int* handle) override {
      // Each open finds another file than the check saw.
      Remove(directory, name);
      int made = -1;
      Create(directory, name, 0600, &made);
      Close(made);
      return CrashFileSystem::Open(directory, name, access, handle);
    }
  };
  Disk disk;
  disk.folders["/"] = {0, 0755, {}};
  disk.folders["/home"] = {0, 0755, {}};
  disk.folders[kHome] = {kUser, 0700, {}};
  disk.Put(kHome + "/nextdate.dat", Regular(kUser));
  Swapping files(disk, {.working_directory = kHome, .home = kHome, .user = kUser});
  store::ResolvedFile resolved;
  int handle = -1;
  EXPECT_EQ(
      store::OpenChecked(files, "nextdate.dat", platform::Access::kReadOnly, &resolved, &handle),
      EACCES);
}

}  // namespace
