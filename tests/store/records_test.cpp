/*
 * Checks the two readers of the data file's content against one byte layout: a header, then
 * records of three date bytes, two separators, the text and a closing LF and CR, so seven bytes
 * plus the text. AlarmWalk hands each record to a visitor as a date and a text, while RecordSplit
 * hands over the raw bytes of each closed record and returns what is left. They part ways at the
 * end of the content, where the walk still reads an unclosed record and the split leaves it in the
 * remainder. The last test compares them on well-formed content.
 */
#include "store/records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/failure.h"
#include "tests/support/data_file_bytes.h"
#include "tests/support/expect_failure.h"

namespace {

using store::Text;

using testing_support::Bytes;
using testing_support::Record;

// Stands in front of every content below; the expected lists hold nothing for it, so both readers
// must start behind it.
const Text kHeader = testing_support::Header(Bytes(1, 15, 96), Bytes(2, 3, 96));

// An alarm as "month/day/year:text", which shows every field in a failure.
std::string Shown(int month, int day, int year, const Text& text) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) + ":" +
         text;
}

// Each alarm is turned into a string inside the visitor, so the list keeps the order of the visits
// and needs nothing of the alarm afterwards. A failure in the walk passes through to the caller.
std::vector<std::string> Walked(const Text& content) {
  std::vector<std::string> alarms;
  store::AlarmWalk(content, [&](const store::Alarm& alarm) {
    alarms.push_back(Shown(alarm.date.month, alarm.date.day, alarm.date.year, alarm.text));
  });
  return alarms;
}

struct SplitResult {
  std::vector<Text> pieces;
  Text remainder;
};

SplitResult Split(const Text& content) {
  SplitResult result;
  result.remainder =
      store::RecordSplit(content, [&](const Text& piece) { result.pieces.push_back(piece); });
  return result;
}

struct WalkCase {
  const char* name;
  Text content;
  std::vector<std::string> alarms;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace; without
// it a failure would print the bytes of the struct.
void PrintTo(const WalkCase& test, std::ostream* out) { *out << test.name; }

class AlarmWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(AlarmWalkTest, YieldsTheRecords) {
  EXPECT_EQ(Walked(GetParam().content), GetParam().alarms);
}

// After a record, a tail of three or four bytes is dropped, but five are a record: "abcde" gives
// 97/98/99, skips d and e and leaves an empty text. The first record has no such limit, as the
// three bytes of DatesOnly already yield 7/8/96. The case names become part of the test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Contents, AlarmWalkTest,
    ::testing::Values(
        WalkCase{
            "OneRecord", kHeader + Record(5, 12, 95, "Mom's Birthday"), {"5/12/95:Mom's Birthday"}},
        WalkCase{
            "DatesHoldingLineEndCodes",
            kHeader + Record(10, 13, 95, "a") + Record(12, 10, 13, "b") + Record(13, 13, 10, "c"),
            {"10/13/95:a", "12/10/13:b", "13/13/10:c"}},
        WalkCase{"HighByteValues",
                 kHeader + Record(200, 255, 128, "\xe9t\xe9"),
                 {"200/255/128:\xe9t\xe9"}},
        // An empty text moves the walk on by exactly 7 bytes.
        WalkCase{"EmptyText",
                 kHeader + Record(1, 2, 95, "") + Record(3, 4, 95, "next"),
                 {"1/2/95:", "3/4/95:next"}},
        WalkCase{"StrayTailOfThree", kHeader + Record(1, 2, 95, "x") + "abc", {"1/2/95:x"}},
        WalkCase{"StrayTailOfFour", kHeader + Record(1, 2, 95, "x") + "abcd", {"1/2/95:x"}},
        // Five bytes are a record whose text would start past the end.
        WalkCase{"StrayTailOfFive",
                 kHeader + Record(1, 2, 95, "x") + "abcde",
                 {"1/2/95:x", "97/98/99:"}},
        WalkCase{"StrayTailOfSix",
                 kHeader + Record(1, 2, 95, "x") + "abcdef",
                 {"1/2/95:x", "97/98/99:f"}},
        WalkCase{"LastRecordWithoutLfAndCr",
                 kHeader + Record(1, 2, 95, "x") + Text{3, 4, 95, 10, 13} + "to the end",
                 {"1/2/95:x", "3/4/95:to the end"}},
        WalkCase{"LastRecordWithoutCr",
                 kHeader + Record(1, 2, 95, "x") + Text{3, 4, 95, 10, 13} + "y\n",
                 {"1/2/95:x", "3/4/95:y"}},
        // The separators after the date are skipped, not checked.
        WalkCase{
            "SeparatorsNotLookedAt", kHeader + Text{7, 8, 96, 'L', 'C'} + "z\n\r", {"7/8/96:z"}},
        WalkCase{"DatesOnly", kHeader + Text{7, 8, 96}, {"7/8/96:"}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

// One byte gives a month with no day and two give no year; a first record cut inside its date is a
// failure, not a tail to drop.
TEST(AlarmWalkFailureTest, DateBytePastTheEndIsAnIllegalFunctionCall) {
  for (const Text& content : {kHeader + "\x05", kHeader + "\x05\x0c"}) {
    SCOPED_TRACE(content.size());
    testing_support::ExpectFailure(console::kIllegalFunctionCall, [&] { Walked(content); });
  }
}

TEST(AlarmWalkFailureTest, VisitorActsBeforeTheWalkGoesOn) {
  Text content = kHeader + Record(1, 2, 95, "first") + Record(3, 4, 95, "second");
  std::vector<Text> seen;
  struct Stop {};
  EXPECT_THROW(store::AlarmWalk(content,
                                [&](const store::Alarm& alarm) {
                                  seen.push_back(alarm.text);
                                  throw Stop{};
                                }),
               Stop);
  // The second record was never visited: the walk calls the visitor as it reads and lets its
  // exception out.
  EXPECT_EQ(seen, std::vector<Text>{"first"});
}

struct SplitCase {
  const char* name;
  Text content;
  std::vector<Text> pieces;
  Text remainder;
};

void PrintTo(const SplitCase& test, std::ostream* out) { *out << test.name; }

class RecordSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RecordSplitTest, CutsOnePiecePerRecord) {
  SplitResult result = Split(GetParam().content);
  EXPECT_EQ(result.pieces, GetParam().pieces);
  EXPECT_EQ(result.remainder, GetParam().remainder);
}

// A record is closed only by the CR after its text. In the unclosed cases the CR at index 4, among
// the separators, does not count, so everything from 3, 4, 95 on goes to the remainder. The
// "abcde" that the walk reads as a record stays whole in the remainder here.
INSTANTIATE_TEST_SUITE_P(
    Contents, RecordSplitTest,
    ::testing::Values(SplitCase{"NoAlarm", kHeader, {}, ""},
                      SplitCase{"TwoRecords",
                                kHeader + Record(5, 12, 95, "one") + Record(6, 1, 96, "two"),
                                {Record(5, 12, 95, "one"), Record(6, 1, 96, "two")},
                                ""},
                      // A CR among the date bytes is never counted.
                      SplitCase{"DatesHoldingLineEndCodes",
                                kHeader + Record(13, 13, 13, "a") + Record(10, 10, 10, "b"),
                                {Record(13, 13, 13, "a"), Record(10, 10, 10, "b")},
                                ""},
                      SplitCase{"EmptyText",
                                kHeader + Record(1, 2, 95, "") + Record(3, 4, 95, "z"),
                                {Record(1, 2, 95, ""), Record(3, 4, 95, "z")},
                                ""},
                      SplitCase{"LastRecordWithoutCr",
                                kHeader + Record(1, 2, 95, "x") + Text{3, 4, 95, 10, 13} + "y\n",
                                {Record(1, 2, 95, "x")},
                                Text{3, 4, 95, 10, 13} + "y\n"},
                      SplitCase{"LastRecordWithoutLfAndCr",
                                kHeader + Record(1, 2, 95, "x") + Text{3, 4, 95, 10, 13} + "y",
                                {Record(1, 2, 95, "x")},
                                Text{3, 4, 95, 10, 13} + "y"},
                      SplitCase{"StrayTail",
                                kHeader + Record(1, 2, 95, "x") + "abcde",
                                {Record(1, 2, 95, "x")},
                                "abcde"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// On well-formed files the two readers agree record by record.
TEST(RecordReadersTest, WalkAndSplitGiveTheSameRecords) {
  const std::vector<Text> files = {
      kHeader + Record(5, 12, 95, "Mom's Birthday"),
      kHeader + Record(10, 13, 95, "") + Record(13, 10, 10, "a") + Record(12, 31, 99, "Party!"),
      kHeader + Record(1, 1, 0, "\x80\xff") + Record(255, 255, 255, "last one"),
  };
  for (const Text& content : files) {
    SCOPED_TRACE(content.size());
    std::vector<std::string> from_split;
    SplitResult result = Split(content);
    for (const Text& piece : result.pieces) {
      // char may be signed, and 255 would then show as -1. Five bytes come before the text and two
      // after it, so the 8 bytes of the record with text "a" give substr(5, 1). A piece under
      // seven bytes would make the count wrap around.
      from_split.push_back(
          Shown(static_cast<unsigned char>(piece[0]), static_cast<unsigned char>(piece[1]),
                static_cast<unsigned char>(piece[2]), piece.substr(5, piece.size() - 7)));
    }
    EXPECT_EQ(Walked(content), from_split);
    EXPECT_EQ(result.remainder, "");
  }
}

}  // namespace
