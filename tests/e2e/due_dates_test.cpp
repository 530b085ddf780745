// "pelmo b", "pelmo d" and "pelmo 2" typed at the prompt on 25 December 1995:
// the due header rewritten in place, the alarms and the length kept.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

// The date's month and day, 10 and 13, are the same values as the line feed and carriage return
// around the text, so a rewrite that treated the file as text could change bytes that must stay.
const std::string kAlarm = Bytes({10, 13, 95, 10, 13}) + "Mom's Birthday" + Bytes({10, 13});
// Six different values, the backup date in the first three bytes and the defrag date in the last
// three, so a date written to the wrong half shows up in the comparison.
const std::string kOldHeader = Bytes({1, 2, 90, 3, 4, 91});

struct DueDateCase {
  const char* name;
  const char* command;
  std::string header_after;
  std::vector<std::string> rows;  // from row 1, then the next prompt
};

class DueDatesEndToEnd : public testing::TestWithParam<DueDateCase> {};

TEST_P(DueDatesEndToEnd, RewritesTheHeaderAndKeepsTheAlarms) {
  const DueDateCase& c = GetParam();
  TmuxSession session({.fake_date = "1995-12-25"});
  session.WriteDataFile(kOldHeader + kAlarm);
  session.TypeLine(std::string("pelmo ") + c.command);
  ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();

  EXPECT_EQ(session.DataFile(), c.header_after + kAlarm);
  // One bell for the whole run, even for "2", which changes both dates and writes two messages.
  EXPECT_EQ(session.Bells(), 1);
  for (std::size_t row = 0; row < c.rows.size(); ++row)
    EXPECT_EQ(session.Row(static_cast<int>(row) + 1), PaddedRow(c.rows[row])) << session.Dump();
  EXPECT_EQ(session.Row(static_cast<int>(c.rows.size()) + 1), PaddedRow("C:\\>"));
}

const char* const kBackupMessage = "Backup Date Succesfully Modified to 7 Days from Today";
const char* const kDefragMessage = "Defrag Date Succesfully Modified to 20 Days from Today";

// The days are added without a carry into the next month: 25 + 7 is stored as 12, 32, 95 and 25 +
// 20 as 12, 45, 95.
INSTANTIATE_TEST_SUITE_P(
    Commands, DueDatesEndToEnd,
    testing::Values(
        DueDateCase{"backup", "B", Bytes({12, 32, 95, 3, 4, 91}), {kBackupMessage}},
        DueDateCase{"backup_lower_case", "b", Bytes({12, 32, 95, 3, 4, 91}), {kBackupMessage}},
        DueDateCase{"defrag", "D", Bytes({1, 2, 90, 12, 45, 95}), {kDefragMessage}},
        DueDateCase{"both", "2", Bytes({12, 32, 95, 12, 45, 95}),
                    {kBackupMessage, kDefragMessage}}),
    [](const auto& info) { return std::string(info.param.name); });

// The backup date 1, 2, 90 is long past until "pelmo B" moves it to 12, 32, 95. The defrag date
// already lies ahead, so the plain run has nothing left to show.
TEST(DueDatesEndToEnd, DailyCheckAfterTheBackupCommandShowsNoBackupNotice) {
  TmuxSession session({.fake_date = "1995-12-25"});
  session.WriteDataFile(Bytes({1, 2, 90, 12, 45, 95}));
  ASSERT_TRUE(session.RunShell("pelmo B"));
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo");
  ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
  EXPECT_EQ(session.Row(2), PaddedRow("C:\\>")) << "nothing due, nothing written";
}

}  // namespace
}  // namespace e2e
