#include "app/start_up.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "console/console.h"
#include "console/failure.h"
#include "platform/services.h"
#include "store/notices.h"
#include "store/reminder_file.h"
#include "tests/support/command_fixture.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/fake_file_system.h"

namespace {

using testing_support::Bytes;
using testing_support::Header;
using testing_support::Record;

// The fixture's date, 25 December 1995, plus 7 and plus 20 days.
const std::string kDueFromToday = Header(Bytes(12, 32, 95), Bytes(12, 45, 95));

const std::string kHereFile = Header(Bytes(2, 2, 95), Bytes(2, 17, 95));
const std::string kRootFile = Header(Bytes(3, 3, 96), Bytes(3, 18, 96)) + Record(6, 15, 96, "Mom");

constexpr const char* kListsHere = "Next Scheduled Backup Date =  2 / 2 / 95";
constexpr const char* kListsRoot = "Next Scheduled Backup Date =  3 / 3 / 96";
constexpr const char* kBackupMessage = "Backup Date Succesfully Modified to 7 Days from Today";

// Runs "pelmo V" in the fixture's directory, with its "root" subdirectory as
// the root directory.
class StartUpTest : public testing_support::CommandFixture {
 protected:
  StartUpTest() : files(file_system) {
    std::filesystem::create_directory(dir.File("root"));
    files.root_directory = dir.File("root");
    terminal.StartWithRow(1, "C:\\> pelmo V", 2);
  }

  std::optional<std::string> RootFile() const {
    if (!dir.Exists("root/nextdate.dat")) return std::nullopt;
    return dir.Read("root/nextdate.dat");
  }

  testing_support::FakeFileSystem files;
  platform::Services over_root{terminal, files, clock};
};

struct StartCase {
  const char* name;
  std::optional<std::string> here;  // the data file in the starting directory
  std::optional<std::string> root;  // the one in the root directory
  const char* row_1;                // the final screen's first row
  std::string root_after;
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class WhichDataFileTest : public StartUpTest, public testing::WithParamInterface<StartCase> {};

// A first run reads the Enter of its greeting; a listing leaves it unread.
TEST_P(WhichDataFileTest, ContentHereWinsThenTheRootsThenAFirstRun) {
  const StartCase& c = GetParam();
  if (c.here) WriteDataFile(*c.here);
  if (c.root) dir.Write("root/nextdate.dat", *c.root);
  terminal.Type("\r");

  EXPECT_EQ(Run([] { app::StartUp(""); }), "");

  EXPECT_EQ(terminal.ShownRow(1), c.row_1);
  EXPECT_EQ(RootFile(), c.root_after);
  if (c.here && !c.here->empty()) {
    EXPECT_EQ(ReadDataFile(), *c.here);
  } else {
    EXPECT_FALSE(DataFileExists()) << "the empty file here is left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, WhichDataFileTest,
    testing::Values(StartCase{"ContentHere", kHereFile, kRootFile, kListsHere, kRootFile},
                    StartCase{"NoFileHere", std::nullopt, kRootFile, kListsRoot, kRootFile},
                    StartCase{"EmptyFileHere", "", kRootFile, kListsRoot, kRootFile},
                    StartCase{"NoFileAnywhere", std::nullopt, std::nullopt, kBackupMessage,
                              kDueFromToday},
                    StartCase{"EmptyFilesHereAndInTheRoot", "", "", kBackupMessage, kDueFromToday}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// A directory that may take no file (/, a read-only mount) holds no data
// file of its own: the root directory's serves, and nothing is left here.
TEST_F(StartUpTest, ADirectoryThatRefusesTheFileGoesOnToTheRoots) {
  for (const int refusal : {EACCES, EPERM, EROFS}) {
    SCOPED_TRACE(refusal);
    std::filesystem::current_path(dir.path());
    dir.Write("root/nextdate.dat", kRootFile);
    testing_support::FakeFileSystem refusing(file_system);
    refusing.root_directory = dir.File("root");
    refusing.Fail(testing_support::FakeFileSystem::Call::kCreate, refusal);
    const platform::Services on_refusing(terminal, refusing, clock);
    EXPECT_EQ(Run([] { app::StartUp(""); }), "");
    EXPECT_EQ(terminal.ShownRow(1), kListsRoot);
    EXPECT_FALSE(DataFileExists());
  }
}

// A directory that others may change: no file is made there, the root
// directory's serves without a word; a file already there could have been
// put there by anyone and is passed over for the root directory's, with a
// line for stderr that says why.
TEST_F(StartUpTest, ADirectoryOthersMayChangeIsNoPlaceForTheFile) {
  files.group_members = {files.UserId(), 4242};
  const std::string shared = dir.File("shared");
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(
      shared, std::filesystem::perms::owner_all | std::filesystem::perms::group_all |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  dir.Write("root/nextdate.dat", kRootFile);
  std::filesystem::current_path(shared);
  store::TakeNotices();
  EXPECT_EQ(Run([] { app::StartUp(""); }), "");
  EXPECT_EQ(terminal.ShownRow(1), kListsRoot);
  EXPECT_FALSE(dir.Exists("shared/nextdate.dat"));
  EXPECT_EQ(store::TakeNotices(), std::vector<std::string>{});

  std::filesystem::current_path(shared);
  dir.Write("shared/nextdate.dat", kHereFile);
  EXPECT_EQ(Run([] { app::StartUp(""); }), "");
  EXPECT_EQ(terminal.ShownRow(1), kListsRoot);
  EXPECT_EQ(dir.Read("shared/nextdate.dat"), kHereFile);
  EXPECT_EQ(store::TakeNotices(),
            std::vector<std::string>{"pelmo: the directory " + shared +
                                     " is writable by its group: the data file of the home "
                                     "directory is used instead"});
}

// Where the root directory refuses it too, the run says so.
TEST_F(StartUpTest, ARootDirectoryThatRefusesTheFileIsReported) {
  files.Fail(testing_support::FakeFileSystem::Call::kCreate, EROFS);
  EXPECT_EQ(Run([] { app::StartUp(""); }), console::kPathFileAccessError);
  EXPECT_FALSE(DataFileExists());
  EXPECT_EQ(RootFile(), std::nullopt);
}

// The probe opens nothing; a run that reads the file opens it once, for
// reading only, and closes it.
TEST_F(StartUpTest, ARunOpensTheDataFileOnceForReadingAndClosesIt) {
  // X names no command: the daily check, whose overdue screen waits for a key.
  for (const auto& [word, opens] : {std::pair{"V", 1}, std::pair{"H", 0}, std::pair{"X", 1}}) {
    SCOPED_TRACE(word);
    WriteDataFile(kHereFile);
    files.calls.clear();
    terminal.Type("x");
    terminal.StartWithRow(1, std::string("C:\\> pelmo ") + word, 2);
    EXPECT_EQ(Run([] { app::StartUp(""); }), "");
    const auto count = [this](const std::string& prefix) {
      return std::count_if(files.calls.begin(), files.calls.end(),
                           [&](const std::string& call) { return call.starts_with(prefix); });
    };
    EXPECT_EQ(count("open ro"), opens);
    EXPECT_EQ(count("open"), opens);
    EXPECT_EQ(count("close"), opens);
  }
}

// A review that marks nothing reads the file once and opens it for writing
// never: whether it may be written is asked without an open.
TEST_F(StartUpTest, AReviewThatMarksNothingOpensTheFileOnceForReading) {
  WriteDataFile(kRootFile);
  files.calls.clear();
  terminal.StartWithRow(1, "C:\\> pelmo E", 2);
  terminal.Type("x");
  terminal.Type("x");
  EXPECT_EQ(Run([] { app::StartUp(""); }), "");
  EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), "open ro"), 1);
  EXPECT_EQ(std::count_if(files.calls.begin(), files.calls.end(),
                          [](const std::string& call) { return call.starts_with("open"); }),
            1);
  EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), "may write"), 1);
  EXPECT_EQ(ReadDataFile(), kRootFile);
}

TEST_F(StartUpTest, AFirstRunInTheRootDirectoryItself) {
  files.root_directory = dir.path();
  terminal.Type("\r");
  EXPECT_EQ(Run([] { app::StartUp(""); }), "");
  EXPECT_EQ(terminal.ShownRow(1), kBackupMessage);
  EXPECT_EQ(ReadDataFile(), kDueFromToday);
}

// The run as main makes it: a command's EndProgram, and a failure after its
// report, come back to app::Run, which has shown the last frame, let the
// console go and gives 0.
TEST_F(StartUpTest, EveryEndComesBackToRunWithTheLastFrameShown) {
  WriteDataFile(kHereFile);
  EXPECT_EQ(app::Run(terminal, files, clock, ""), 0);
  EXPECT_EQ(terminal.ShownRow(1), kListsHere);

  std::filesystem::remove(dir.File(store::kDataFileName));
  files.Fail(testing_support::FakeFileSystem::Call::kCreate, EROFS);
  terminal.StartWithRow(1, "C:\\> pelmo V", 2);
  terminal.Type("k");  // the key after the report
  EXPECT_EQ(app::Run(terminal, files, clock, ""), 0);
  EXPECT_TRUE(terminal.ShownRow(3).starts_with("Path/File access error in module PELMOVIX"))
      << terminal.ShownRow(3);
  EXPECT_EQ(terminal.ShownRow(4), "");
  EXPECT_EQ(terminal.ShownRow(5), "Hit any key to return to system");
}

// The end of input at the greeting, as from `pelmo </dev/null`.
TEST_F(StartUpTest, AFirstRunCutShortLeavesTodaysDueDates) {
  EXPECT_THROW(Run([] { app::StartUp(""); }), console::InputEnd);
  EXPECT_EQ(terminal.ShownRow(2), "Press Enter to Continue");
  EXPECT_EQ(RootFile(), kDueFromToday);
}

}  // namespace
