#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "console/console.h"
#include "console/failure.h"
#include "store/reminder_file.h"
#include "tests/support/command_fixture.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/scripted_terminal.h"

namespace {

using testing_support::Bytes;
using testing_support::CommandFixture;
using testing_support::FakeFileSystem;
using testing_support::Header;
using testing_support::Record;

const std::string kHeader = Header(Bytes(12, 32, 95), Bytes(12, 45, 95));
// Dated the 10th, the 13th (of month 10, year byte 13) and in month 13: no
// date byte may be taken for a line end.
const std::string kFirst = Record(12, 10, 95, "Mom's Birthday");
const std::string kSecond = Record(10, 13, 13, "Call Bob");
const std::string kThird = Record(13, 45, 95, "");

constexpr const char* kPrompt =
    "Press E to remove this Alarm, or press any Other key to leave in place";

// The keys as a terminal sends them.
constexpr const char* kUp = "\x1b[A";
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF5 = "\x1b[15~";

// Keeps the screen the user saw when each key was typed.
class ReviewTerminal : public testing_support::ScriptedTerminal {
 public:
  std::optional<std::string> Read(int timeout_ms) override {
    std::optional<std::string> bytes = ScriptedTerminal::Read(timeout_ms);
    if (bytes && !bytes->empty()) {
      screens_at_keys.push_back(shown);
      if (meanwhile) std::exchange(meanwhile, nullptr)();
    }
    return bytes;
  }
  std::vector<platform::ScreenImage> screens_at_keys;
  // What another run does while the first key of the review is awaited.
  std::function<void()> meanwhile;
};

std::vector<std::string> Rows(const platform::ScreenImage& image, int count) {
  std::vector<std::string> rows;
  for (int row = 1; row <= count; ++row) rows.push_back(testing_support::RowText(image, row));
  return rows;
}

class EraseAlarmsTest : public CommandFixture {
 protected:
  EraseAlarmsTest() { review.StartWithRow(1, "C:\\>pelmo e", 2); }

  // As CommandFixture::Run, on the terminal that keeps the review screens.
  std::string RunErase(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) review.Type(key);
    return Run(commands::EraseAlarms);
  }

  // One review step: the date as stored, the text, an empty row, the prompt.
  void ExpectReviewed(std::size_t step, const std::string& date, const std::string& text) {
    ASSERT_LT(step, review.screens_at_keys.size());
    const platform::ScreenImage& screen = review.screens_at_keys[step];
    std::vector<std::string> expected(platform::kRows, "");
    expected[0] = date;
    expected[1] = text;
    expected[3] = kPrompt;
    EXPECT_EQ(Rows(screen, platform::kRows), expected) << "step " << step;
    EXPECT_EQ(screen.cursor_row, 5);
    EXPECT_EQ(screen.cursor_column, 1);
  }

  void ExpectEndsOnAnEmptyScreen() const {
    EXPECT_EQ(Rows(review.shown, platform::kRows), std::vector<std::string>(platform::kRows, ""));
    EXPECT_EQ(review.shown.cursor_row, 1);
    EXPECT_EQ(review.shown.cursor_column, 1);
  }

  ReviewTerminal review;
  platform::Services review_services{review, file_system, clock};
};

struct KeyCase {
  const char* name;
  std::vector<std::string> keys;  // one for each of the three records
  std::string kept;               // the records in the new file
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class EraseAlarmsKeyTest : public EraseAlarmsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EraseAlarmsKeyTest, ReviewsEachRecordAndKeepsTheUnmarked) {
  WriteDataFile(kHeader + kFirst + kSecond + kThird);
  EXPECT_EQ(RunErase(GetParam().keys), "");
  ASSERT_EQ(review.screens_at_keys.size(), 3u);
  ExpectReviewed(0, " 12 / 10 / 95", "Mom's Birthday");
  ExpectReviewed(1, " 10 / 13 / 13", "Call Bob");
  ExpectReviewed(2, " 13 / 45 / 95", "");
  ExpectEndsOnAnEmptyScreen();
  EXPECT_EQ(ReadDataFile(), kHeader + GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EraseAlarmsKeyTest,
    ::testing::Values(KeyCase{"SecondMarked", {"x", "E", "y"}, kFirst + kThird},
                      KeyCase{"NoneMarked", {"x", kUp, kF1}, kFirst + kSecond + kThird},
                      KeyCase{"LowerCaseMarksToo", {"e", kF5, "e"}, kSecond},
                      KeyCase{"AllMarked", {"E", "e", "E"}, ""},
                      // A letter near E, and keys with a two-byte code.
                      KeyCase{"OnlyEMarks", {"r", kF5, "E"}, kFirst + kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C ends the run at the second review: the mark made at the first is
// dropped with everything else.
TEST_F(EraseAlarmsTest, CtrlCAfterAMarkErasesNothing) {
  const std::string old = kHeader + kFirst + kSecond + kThird;
  WriteDataFile(old);
  FakeFileSystem watched(file_system);
  const platform::Services watching(review, watched, clock);
  EXPECT_THROW(RunErase({"E", "\x03"}), console::Break);
  EXPECT_EQ(review.screens_at_keys.size(), 2u);
  ExpectReviewed(1, " 10 / 13 / 13", "Call Bob");
  EXPECT_EQ(ReadDataFile(), old);
  for (const std::string& call : watched.calls) {
    EXPECT_NE(call, "replace");
    EXPECT_NE(call, "write");
    EXPECT_NE(call, "remove");
  }
}

TEST_F(EraseAlarmsTest, NoAlarmsLeavesTheFileAlone) {
  WriteDataFile(kHeader);
  FakeFileSystem watched(file_system);
  const platform::Services watching(review, watched, clock);
  EXPECT_EQ(RunErase({}), "");
  EXPECT_EQ(review.ShownRow(1), "No Alarms on Record");
  EXPECT_EQ(review.ShownRow(2), "");
  EXPECT_EQ(review.screens_at_keys.size(), 0u);
  for (const std::string& call : watched.calls) {
    EXPECT_NE(call, "rename");
    EXPECT_NE(call, "write");
    EXPECT_NE(call, "remove");
  }
  EXPECT_EQ(ReadDataFile(), kHeader);
}

// The screen is cleared before the file is loaded, so a file too long to load
// is reported on an empty screen, as V reports it.
TEST_F(EraseAlarmsTest, AFileTooLongIsReportedOnAClearedScreen) {
  WriteDataFile(kHeader + std::string(40000, 'x'));
  EXPECT_EQ(RunErase({}), console::kOverflow);
  EXPECT_GE(review.frames, 1);
  EXPECT_EQ(review.ShownRow(1), "");
}

// Only a review that could end in a write needs a file that may be written.
TEST_F(EraseAlarmsTest, NoAlarmsInAFileThatMayNotBeWrittenIsStillSaid) {
  WriteDataFile(kHeader);
  FakeFileSystem read_only(file_system);
  read_only.Fail(FakeFileSystem::Call::kOpen, EACCES, platform::Access::kReadWrite);
  read_only.Fail(FakeFileSystem::Call::kOpen, EACCES, platform::Access::kWriteOnly);
  const platform::Services on_read_only(review, read_only, clock);
  EXPECT_EQ(RunErase({}), "");
  EXPECT_EQ(review.ShownRow(1), "No Alarms on Record");
}

// Nothing to change: the file, its inode and its times stay, nothing synced.
TEST_F(EraseAlarmsTest, NoneMarkedWritesNothing) {
  WriteDataFile(kHeader + kFirst + kSecond);
  FakeFileSystem watched(file_system);
  const platform::Services watching(review, watched, clock);
  EXPECT_EQ(RunErase({"x", "x"}), "");
  EXPECT_EQ(ReadDataFile(), kHeader + kFirst + kSecond);
  for (const std::string& call : watched.calls) {
    EXPECT_NE(call, "write");
    EXPECT_NE(call, "sync");
    EXPECT_NE(call, "rename");
    EXPECT_NE(call, "lock");
  }
}

TEST_F(EraseAlarmsTest, ShortContentIsWrittenBackUnchanged) {
  WriteDataFile("abc");
  EXPECT_EQ(RunErase({}), "");
  EXPECT_EQ(review.screens_at_keys.size(), 0u);
  ExpectEndsOnAnEmptyScreen();
  EXPECT_EQ(ReadDataFile(), "abc");
}

TEST_F(EraseAlarmsTest, LastRecordWithoutItsClosingCrIsDropped) {
  WriteDataFile(kHeader + kFirst + Bytes(1, 5, 96) + "\n\rcut short\n");
  EXPECT_EQ(RunErase({"x"}), "");
  ASSERT_EQ(review.screens_at_keys.size(), 1u);
  ExpectReviewed(0, " 12 / 10 / 95", "Mom's Birthday");
  EXPECT_EQ(ReadDataFile(), kHeader + kFirst);
}

TEST_F(EraseAlarmsTest, ReviewsEveryRecordOfALongFile) {
  std::string records;
  std::string kept;
  std::vector<std::string> keys;
  for (int i = 1; i <= 25; ++i) {
    const std::string record = Record(1, i, 96, "Alarm " + std::to_string(i));
    records += record;
    keys.push_back(i == 22 ? "E" : "x");
    if (i != 22) kept += record;
  }
  WriteDataFile(kHeader + records);
  EXPECT_EQ(RunErase(keys), "");
  ASSERT_EQ(review.screens_at_keys.size(), 25u);
  ExpectReviewed(21, " 1 / 22 / 96", "Alarm 22");
  ExpectReviewed(24, " 1 / 25 / 96", "Alarm 25");
  EXPECT_EQ(ReadDataFile(), kHeader + kept);
}

TEST_F(EraseAlarmsTest, NewFileKeepsThePermissionsOfTheOld) {
  WriteDataFile(kHeader + kFirst + kSecond);
  const std::filesystem::path path = dir.File(store::kDataFileName);
  const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read;
  std::filesystem::permissions(path, mode);
  EXPECT_EQ(RunErase({"E", "x"}), "");
  EXPECT_EQ(ReadDataFile(), kHeader + kSecond);
  EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
}

// Other runs during the review: the file is read again when the review is
// over, and only the marked records leave it.
struct MeanwhileCase {
  const char* name;
  std::function<void()> meanwhile;
  std::string after;  // the review marks the second record of three
};
void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.name; }

const std::string kNewHeader = Header(Bytes(1, 8, 96), Bytes(12, 45, 95));
const std::string kAdded = Record(2, 14, 96, "Valentine");

void Without(const std::string& record) {
  store::RewriteDataFile([&record](const console::Text& now) {
    std::string kept = now;
    return kept.erase(kept.find(record), record.size());
  });
}

class EraseAlarmsMeanwhileTest : public EraseAlarmsTest,
                                 public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(EraseAlarmsMeanwhileTest, KeepsWhatOtherRunsDid) {
  WriteDataFile(kHeader + kFirst + kSecond + kThird);
  review.meanwhile = GetParam().meanwhile;
  EXPECT_EQ(RunErase({"x", "E", "x"}), "");
  EXPECT_EQ(review.screens_at_keys.size(), 3u);
  EXPECT_EQ(ReadDataFile(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    OtherRuns, EraseAlarmsMeanwhileTest,
    ::testing::Values(
        MeanwhileCase{
            "AnAlarmAdded",
            [] { store::UpdateDataFile([](const console::Text& now) { return now + kAdded; }); },
            kHeader + kFirst + kThird + kAdded},
        MeanwhileCase{"ADueDateSet",
                      [] {
                        store::UpdateDataFile(
                            [](const console::Text& now) { return kNewHeader + now.substr(6); });
                      },
                      kNewHeader + kFirst + kThird},
        MeanwhileCase{"AnotherRecordErased", [] { Without(kFirst); }, kHeader + kThird},
        MeanwhileCase{"TheSameRecordErased", [] { Without(kSecond); }, kHeader + kFirst + kThird},
        // Records with the same bytes stand for each other in order.
        MeanwhileCase{
            "ACopyOfAMarkedRecordAdded",
            [] { store::UpdateDataFile([](const console::Text& now) { return now + kSecond; }); },
            kHeader + kFirst + kThird + kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EraseAlarmsTest, AFileRemovedDuringTheReviewIsNotMadeAgain) {
  WriteDataFile(kHeader + kFirst + kSecond);
  review.meanwhile = [this] { std::filesystem::remove(dir.File(store::kDataFileName)); };
  EXPECT_EQ(RunErase({"E", "x"}), console::kFileNotFound);
  EXPECT_FALSE(DataFileExists());
}

TEST_F(EraseAlarmsTest, FailedWriteLeavesTheOldFileWhole) {
  const std::string old = kHeader + kFirst + kSecond + kThird;
  WriteDataFile(old);
  FakeFileSystem full_disk(file_system);
  full_disk.Fail(FakeFileSystem::Call::kWrite, ENOSPC);
  const platform::Services on_full_disk(review, full_disk, clock);
  EXPECT_EQ(RunErase({"E", "x", "x"}), console::kDiskFull);
  EXPECT_EQ(ReadDataFile(), old);
}

}  // namespace
