// Data files that a run must not use, in a shared directory where another
// user could have planted them: the run stops with "Path/File access error"
// before it reads or writes anything, and what the name leads to stays as it
// was (or absent).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

// No such user needs to exist: only the number is compared.
constexpr uid_t kOtherUser = 4242;
const std::string kOld = Bytes({12, 31, 199, 12, 31, 199}) + Record(6, 15, 96, "Mom");
const std::string kBashrc = "echo the user's own settings\n";

struct PlantedCase {
  const char* name;
  const char* word;
  bool needs_root;  // to give a file to another user
  // Makes shared/nextdate.dat; gives the file that must stay as it was.
  std::function<std::filesystem::path(const std::filesystem::path& home)> plant;
  std::optional<std::string> left;  // that file's bytes afterwards; nullopt: absent
};
void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

std::filesystem::path Planted(const std::filesystem::path& home) {
  return home / "shared" / "nextdate.dat";
}

void GiveAway(const std::filesystem::path& path) {
  ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

std::filesystem::path LinkToTheUsersFile(const std::filesystem::path& home) {
  std::filesystem::create_symlink(home / ".bashrc", Planted(home));
  GiveAway(Planted(home));
  return home / ".bashrc";
}

class PlantedFileTest : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedFileTest, IsRefusedAndLeftAlone) {
  const PlantedCase& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TmuxSession session(SessionOptions{.working_directory = "shared"});
  std::filesystem::permissions(session.WorkingDirectory(),
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  std::ofstream(session.Home() / ".bashrc") << kBashrc;
  const std::filesystem::path kept = c.plant(session.Home());
  ASSERT_TRUE(session.Clear());

  session.TypeLine(std::string("pelmo ") + c.word);
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system"));
  EXPECT_TRUE(std::regex_match(
      session.Row(3),
      std::regex("Path/File access error in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *")))
      << session.Dump();
  session.Type("q");
  ASSERT_TRUE(RunEnds(session));

  EXPECT_EQ(ReadWholeFile(kept), c.left);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Planted(session.Home()))));
  for (const auto& entry : std::filesystem::directory_iterator(session.WorkingDirectory()))
    EXPECT_TRUE(entry.path().filename() == "nextdate.dat" || entry.path().filename() == "v.dat")
        << "made beside it: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Shared, PlantedFileTest,
    testing::Values(
        // The user's own file behind another user's link: B would overwrite
        // its start, A append to it.
        PlantedCase{"ALinkToTheUsersFileBackup", "B", true, LinkToTheUsersFile, kBashrc},
        PlantedCase{"ALinkToTheUsersFileAddAlarm", "A", true, LinkToTheUsersFile, kBashrc},
        // The user's own link, then another user's at the second hop.
        PlantedCase{"AnotherUsersLinkAtTheSecondHop", "B", true,
                    [](const std::filesystem::path& home) {
                      const std::filesystem::path hop = home / "shared" / "v.dat";
                      std::filesystem::create_symlink(home / ".bashrc", hop);
                      GiveAway(hop);
                      std::filesystem::create_symlink(hop, Planted(home));
                      return home / ".bashrc";
                    },
                    kBashrc},
        // A first run would make the link's target, wherever it points.
        PlantedCase{"ALinkLeadingNowhere", "", true,
                    [](const std::filesystem::path& home) {
                      std::filesystem::create_symlink(home / "made", Planted(home));
                      GiveAway(Planted(home));
                      return home / "made";
                    },
                    std::nullopt},
        PlantedCase{"TheUsersOwnLinkLeadingNowhere", "", false,
                    [](const std::filesystem::path& home) {
                      std::filesystem::create_symlink(home / "made", Planted(home));
                      return home / "made";
                    },
                    std::nullopt},
        // The alarm's text would go to the other user.
        PlantedCase{"AnotherUsersFile", "A", true,
                    [](const std::filesystem::path& home) {
                      std::ofstream(Planted(home), std::ios::binary) << kOld;
                      GiveAway(Planted(home));
                      return Planted(home);
                    },
                    kOld},
        // Opening it would wait for a writer that never comes.
        PlantedCase{"AFifo", "V", false,
                    [](const std::filesystem::path& home) {
                      EXPECT_EQ(mkfifo(Planted(home).c_str(), 0666), 0);
                      return home / "shared" / "never made";
                    },
                    std::nullopt}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
