// The real program typed as "pelmo v": the listing screen row by row, a list
// that scrolls the due dates away, and a stored Esc drawn as its picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";

// Backup due 2 February 1995, defrag due 17 February 1995.
const std::string kHeader = Bytes({2, 2, 95, 2, 17, 95});

class ViewStoredDataEndToEnd : public testing::Test {
 protected:
  // Lists content, typed on row 1 of a cleared pane, to the end of the run.
  void List(const std::string& content) {
    session.WriteDataFile(content);
    ASSERT_TRUE(session.Clear());
    session.TypeLine("pelmo v");
    ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
    EXPECT_EQ(session.LastExitStatus(), 0);
    EXPECT_EQ(session.DataFile(), content) << "the listing only reads";
  }

  TmuxSession session;
};

TEST_F(ViewStoredDataEndToEnd, ListsTheDueDatesAndEveryAlarm) {
  // The Esc is drawn as the PC's arrow picture and the "[2J" after it stays
  // plain text: nothing clears the pane.
  List(kHeader + Record(1, 5, 96, "Mom's Birthday") + Record(1, 6, 96, "a\x1b[2Jb"));
  ExpectRows(session, {
      "Next Scheduled Backup Date =  2 / 2 / 95",
      "Next Scheduled Defrag Date =  2 / 17 / 95",
      "",
      "Scheduled Alarms",
      "",
      " 1 / 5 / 96  Mom's Birthday",
      " 1 / 6 / 96  a\u2190[2Jb",
      "",
      "No More Alarms on Record",
      kPrompt,
  });
  EXPECT_EQ(session.CursorRow(), 10);
  EXPECT_EQ(session.Bells(), 0);
}

TEST_F(ViewStoredDataEndToEnd, NoAlarms) {
  List(kHeader);
  ExpectRows(session, {
      "Next Scheduled Backup Date =  2 / 2 / 95",
      "Next Scheduled Defrag Date =  2 / 17 / 95",
      "",
      "Scheduled Alarms",
      "",
      "No Alarms on Record",
      kPrompt,
  });
}

TEST_F(ViewStoredDataEndToEnd, ALongListScrollsAndEndsWithoutWaiting) {
  std::string content = kHeader;
  for (int i = 1; i <= 30; ++i) content += Record(1, i, 96, "Alarm " + std::to_string(i));
  List(content);
  // 37 rows of listing: alarm 10 reaches row 1, the prompt comes on row 24
  // and row 25 stays blank.
  std::vector<std::string> rows;
  for (int i = 10; i <= 30; ++i)
    rows.push_back(" 1 / " + std::to_string(i) + " / 96  Alarm " + std::to_string(i));
  rows.push_back("");
  rows.push_back("No More Alarms on Record");
  rows.push_back(kPrompt);
  ExpectRows(session, rows);
}

}  // namespace
}  // namespace e2e
