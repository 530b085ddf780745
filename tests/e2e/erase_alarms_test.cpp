// The real program typed as "pelmo e": one review screen per alarm, each
// answered with a different kind of key, and the file written without the
// marked alarms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {
namespace {

const std::string kPrompt = "C:\\> ";
constexpr const char* kReviewPrompt =
    "Press E to remove this Alarm, or press any Other key to leave in place";

const std::string kHeader = Bytes({12, 32, 95, 12, 45, 95});

struct Review {
  std::string date;  // row 1, as stored
  std::string text;  // row 2
  // Sends the key for this screen. WaitForReview reads only the date and the text, so a caller
  // that sends its own key may leave this empty.
  std::function<void(TmuxSession&)> answer;
};

class EraseAlarmsEndToEnd : public testing::Test {
 protected:
  // The review screen of one alarm: every row, the cursor under the prompt.
  testing::AssertionResult WaitForReview(const Review& review) {
    // Starting from blank rows makes the match cover the whole pane, so anything left over from
    // the review before it keeps the wait from succeeding.
    std::vector<std::string> expected(kPaneRows, PaddedRow(""));
    expected[0] = PaddedRow(review.date);
    expected[1] = PaddedRow(review.text);
    expected[3] = PaddedRow(kReviewPrompt);
    return session.WaitFor("the review of " + review.date, [&](const PaneState& pane) {
      return pane.rows == expected && pane.cursor_row == 5 && pane.cursor_column == 1 &&
             pane.command == "pelmo";
    });
  }

  // gtest builds a new fixture for each test, so no test sees another's session.
  TmuxSession session;
};

// The records include awkward ones: a date holding the line-end values 10 and 13, and a month 13
// with an empty text. Up and F5 reach a program as several bytes. They must be taken as one key,
// or the rest of Up would answer the Dentist review.
TEST_F(EraseAlarmsEndToEnd, EachKeyMarksOrKeepsItsAlarm) {
  const std::vector<std::string> records = {
      Record(12, 10, 95, "Mom's Birthday"), Record(10, 13, 13, "Call Bob"), Record(13, 45, 95, ""),
      Record(1, 5, 96, "Dentist"), Record(2, 14, 96, "Flowers")};
  const std::string old_content =
      kHeader + records[0] + records[1] + records[2] + records[3] + records[4];
  session.WriteDataFile(old_content);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo e");

  const std::vector<Review> reviews = {
      {" 12 / 10 / 95", "Mom's Birthday", [](TmuxSession& s) { s.Type("E"); }},
      {" 10 / 13 / 13", "Call Bob", [](TmuxSession& s) { s.Type("x"); }},
      {" 13 / 45 / 95", "", [](TmuxSession& s) { s.Key("Up"); }},
      {" 1 / 5 / 96", "Dentist", [](TmuxSession& s) { s.Type("e"); }},
      {" 2 / 14 / 96", "Flowers", [](TmuxSession& s) { s.Key("F5"); }},
  };
  for (const Review& review : reviews) {
    // Waiting for the full screen before sending the key ties each answer to its own alarm.
    ASSERT_TRUE(WaitForReview(review)) << session.Dump();
    EXPECT_EQ(session.DataFile(), old_content) << "nothing is written before the last answer";
    review.answer(session);
  }

  ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
  EXPECT_EQ(session.LastExitStatus(), 0);
  // The run ends on the cleared screen, without a message.
  EXPECT_EQ(session.Row(1), PaddedRow(kPrompt)) << session.Dump();
  for (int row = 2; row <= kPaneRows; ++row) EXPECT_EQ(session.Row(row), PaddedRow(""));
  // Both "E" and "e" mark, so records 0 and 3 are gone. The others keep their bytes and their
  // order behind the unchanged header.
  EXPECT_EQ(session.DataFile(), kHeader + records[1] + records[2] + records[4]);
}

// Ctrl+C ends the review as it ends a line prompt, and the alarm marked
// before it stays.
TEST_F(EraseAlarmsEndToEnd, CtrlCAfterAMarkErasesNothing) {
  // Two alarms are needed: the first is marked, and the second keeps the review open so that
  // Ctrl+C arrives while that mark is still pending.
  const std::string old_content =
      kHeader + Record(12, 10, 95, "Mom's Birthday") + Record(10, 13, 13, "Call Bob");
  session.WriteDataFile(old_content);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo e");
  ASSERT_TRUE(WaitForReview({" 12 / 10 / 95", "Mom's Birthday", {}})) << session.Dump();
  session.Type("E");
  ASSERT_TRUE(WaitForReview({" 10 / 13 / 13", "Call Bob", {}})) << session.Dump();
  session.Key("C-c");

  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.Dump();
  // The review left the cursor on row 5, below its prompt, and the break message starts there.
  EXPECT_EQ(session.Row(5), PaddedRow("*Break*")) << session.Dump();
  EXPECT_EQ(session.Row(6), PaddedRow("Hit any key to return to system"));
  // Compared here while the report still waits for its key, and again after the run, so a late
  // write on the way out would show too.
  EXPECT_EQ(session.DataFile(), old_content);
  session.Type("q");
  ASSERT_TRUE(RunEnds(session)) << session.Dump();
  EXPECT_EQ(session.Row(7), PaddedRow(kPrompt)) << session.Dump();
  EXPECT_EQ(session.DataFile(), old_content);
}

// A file of just the six header bytes gets a message in place of a review, and the run ends
// without asking for a key.
TEST_F(EraseAlarmsEndToEnd, NoAlarmsOnRecord) {
  session.WriteDataFile(kHeader);
  ASSERT_TRUE(session.Clear());
  session.TypeLine("pelmo e");
  ASSERT_TRUE(session.WaitForPrompt()) << session.Dump();
  EXPECT_EQ(session.Row(1), PaddedRow("No Alarms on Record"));
  EXPECT_EQ(session.Row(2), PaddedRow(kPrompt));
  EXPECT_EQ(session.DataFile(), kHeader);
}

}  // namespace
}  // namespace e2e
