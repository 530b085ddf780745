#include "store/data_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/failure.h"
#include "store/records.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/expect_failure.h"

namespace {

using store::DateTriple;
using store::Text;
using testing_support::Bytes;
using testing_support::ExpectFailure;

TEST(DataFormatTest, EncodesARecordByteByByte) {
  EXPECT_EQ(store::EncodeRecord(DateTriple{12, 10, 13}, "Call Bob"),
            testing_support::Record(12, 10, 13, "Call Bob"));
  EXPECT_EQ(store::EncodeRecord(DateTriple{255, 0, 10}, ""),
            testing_support::Record(255, 0, 10, ""));
}

// What the writer puts down, both readers and the header reads give back.
TEST(DataFormatTest, WrittenRecordsReadBackWhole) {
  const DateTriple backup{12, 32, 95};
  const DateTriple defrag{12, 45, 95};
  const std::vector<store::Alarm> alarms = {
      {{12, 10, 95}, "Mom's Birthday"}, {{10, 13, 13}, ""}, {{13, 255, 0}, "\x80\xff last"}};
  Text content = store::EncodeTriple(backup) + store::EncodeTriple(defrag);
  ASSERT_TRUE(store::HasNoAlarms(content));
  for (const store::Alarm& alarm : alarms) content += store::EncodeRecord(alarm.date, alarm.text);
  EXPECT_FALSE(store::HasNoAlarms(content));

  EXPECT_EQ(store::TripleAt(content, store::kBackupField), backup);
  EXPECT_EQ(store::TripleAt(content, store::kDefragField), defrag);

  std::vector<store::Alarm> walked;
  store::AlarmWalk(content, [&](const store::Alarm& alarm) { walked.push_back(alarm); });
  ASSERT_EQ(walked.size(), alarms.size());
  std::vector<Text> pieces;
  const Text remainder =
      store::RecordSplit(content, [&](const Text& piece) { pieces.push_back(piece); });
  EXPECT_EQ(remainder, "");
  ASSERT_EQ(pieces.size(), alarms.size());
  for (std::size_t i = 0; i < alarms.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(walked[i].date, alarms[i].date);
    EXPECT_EQ(walked[i].text, alarms[i].text);
    EXPECT_EQ(pieces[i], store::EncodeRecord(alarms[i].date, alarms[i].text));
  }
}

TEST(DataFormatTest, AByteOutsideTheContentIsAnIllegalFunctionCall) {
  const Text content = Bytes(1, 2, 3) + Bytes(4, 5, 6);
  EXPECT_EQ(store::TripleAt(content, 4), (DateTriple{4, 5, 6}));
  for (std::size_t position : {0, 5, 7}) {
    SCOPED_TRACE(position);
    ExpectFailure(console::kIllegalFunctionCall, [&] { store::TripleAt(content, position); });
  }
  for (int value : {256, -1}) {
    ExpectFailure(console::kIllegalFunctionCall, [value] { store::DateByte(value); });
  }
  EXPECT_EQ(store::DateByte(255), 255);
}

}  // namespace
