// Data files that a run must not use, in a shared directory where another
// user could have planted them: one that is another user's, or that another
// user's link leads to, is passed over for the home directory's file with a
// line on stderr that says why; one that is no file, or a link that leads
// nowhere, stops the run with "Path/File access error" before it reads or
// writes anything. Either way what the name leads to stays as it was (or
// absent).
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
const std::string kHome = Bytes({1, 27, 96, 2, 9, 96});

enum class Outcome { kPassedOver, kRefused };

struct PlantedCase {
  const char* name;
  const char* word;
  bool needs_root;  // to give a file to another user
  Outcome outcome;
  // What the stderr line says is wrong, "~" for the home directory, when passed over.
  std::string why;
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

TEST_P(PlantedFileTest, IsPassedOverOrRefusedAndLeftAlone) {
  const PlantedCase& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TmuxSession session(SessionOptions{.fake_date = "1995-12-25", .working_directory = "shared"});
  std::filesystem::permissions(session.WorkingDirectory(),
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  std::ofstream(session.Home() / ".bashrc") << kBashrc;
  session.WriteDataFile(kHome);
  const std::filesystem::path kept = c.plant(session.Home());
  ASSERT_TRUE(session.Clear());

  // An alarm's answers come from a pipe, so that the run needs no typing.
  const std::string input = std::string(c.word) == "A" ? "printf '6/15/96\\nsecret\\n' | " : "";
  session.TypeLine(input + "pelmo " + c.word + " 2>~/.stderr");
  if (c.outcome == Outcome::kRefused) {
    ASSERT_TRUE(session.WaitForText("Hit any key to return to system"));
    EXPECT_TRUE(std::regex_match(
        session.Row(3),
        std::regex(
            "Path/File access error in module PELMOVIX at address [0-9A-F]{4}:[0-9A-F]{4} *")))
        << session.Dump();
    session.Type("q");
    ASSERT_TRUE(RunEnds(session));
    EXPECT_EQ(session.DataFile(), kHome);
  } else {
    ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
    EXPECT_NE(session.DataFile(), kHome) << "the home directory's file took the change";
    const std::string line = ReadWholeFile(session.Home() / ".stderr").value_or("");
    std::string why = c.why;
    why.replace(why.find('~'), 1, session.Home().string());
    EXPECT_EQ(line, "pelmo: " + why + ": the data file of the home directory is used instead\n");
  }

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
        PlantedCase{"ALinkToTheUsersFileBackup", "B", true, Outcome::kPassedOver,
                    "the link ~/shared/nextdate.dat is another user's", LinkToTheUsersFile,
                    kBashrc},
        PlantedCase{"ALinkToTheUsersFileAddAlarm", "A", true, Outcome::kPassedOver,
                    "the link ~/shared/nextdate.dat is another user's", LinkToTheUsersFile,
                    kBashrc},
        // The user's own link, then another user's at the second hop.
        PlantedCase{"AnotherUsersLinkAtTheSecondHop", "B", true, Outcome::kPassedOver,
                    "the link ~/shared/v.dat is another user's",
                    [](const std::filesystem::path& home) {
                      const std::filesystem::path hop = home / "shared" / "v.dat";
                      std::filesystem::create_symlink(home / ".bashrc", hop);
                      GiveAway(hop);
                      std::filesystem::create_symlink(hop, Planted(home));
                      return home / ".bashrc";
                    },
                    kBashrc},
        // A first run would make the link's target, wherever it points.
        PlantedCase{"ALinkLeadingNowhere", "B", true, Outcome::kPassedOver,
                    "the link ~/shared/nextdate.dat is another user's",
                    [](const std::filesystem::path& home) {
                      std::filesystem::create_symlink(home / "made", Planted(home));
                      GiveAway(Planted(home));
                      return home / "made";
                    },
                    std::nullopt},
        PlantedCase{"TheUsersOwnLinkLeadingNowhere", "", false, Outcome::kRefused, "",
                    [](const std::filesystem::path& home) {
                      std::filesystem::create_symlink(home / "made", Planted(home));
                      return home / "made";
                    },
                    std::nullopt},
        // The alarm's text would go to the other user.
        PlantedCase{"AnotherUsersFile", "A", true, Outcome::kPassedOver,
                    "~/shared/nextdate.dat is another user's",
                    [](const std::filesystem::path& home) {
                      std::ofstream(Planted(home), std::ios::binary) << kOld;
                      GiveAway(Planted(home));
                      return Planted(home);
                    },
                    kOld},
        // Opening it would wait for a writer that never comes.
        PlantedCase{"AFifo", "V", false, Outcome::kRefused, "",
                    [](const std::filesystem::path& home) {
                      EXPECT_EQ(mkfifo(Planted(home).c_str(), 0666), 0);
                      return home / "shared" / "never made";
                    },
                    std::nullopt}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
