/*
 * Checks Mid, Join and Chr at the edges of their ranges, and the address made from a Failure,
 * which ExpectFailure catches and hands back.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include "console/failure.h"
#include "tests/support/expect_failure.h"

namespace console {
namespace {

TEST(Mid, CutsByTheRules) {
  struct Case {
    int start, length;
    const char* expected;
  };
  // From 4 only "de" is left, however long the cut; a start past the end gives an empty text.
  for (Case c : {Case{1, 3, "abc"}, Case{4, 9, "de"}, Case{6, 1, ""}, Case{80, 0, ""},
                 Case{2, 0, ""}}) {
    EXPECT_EQ(Mid("abcde", c.start, c.length), c.expected) << c.start << "," << c.length;
  }
}

TEST(Mid, StartBelowOneOrNegativeLengthFails) {
  EXPECT_THROW(Mid("abc", 0, 1), Failure);
  // A start past the end does not excuse a negative length.
  EXPECT_THROW(Mid("abc", 81, -1), Failure);
}

TEST(TextOperations, FailWithIllegalFunctionCall) {
  testing_support::ExpectFailure("Illegal function call", [] { Chr(256); });
  EXPECT_THROW(Chr(-1), Failure);
  // 32767 characters is the longest result allowed.
  EXPECT_EQ(Join(std::string(32766, 'a'), "b").size(), 32767u);
  EXPECT_THROW(Join(std::string(32767, 'a'), "b"), Failure);
}

TEST(FailureAddress, NamesTheModuleAndLine) {
  const Failure failure = testing_support::ExpectFailure(kIllegalFunctionCall, [] { Chr(300); });
  const std::string address = FailureAddress(failure.where);
  EXPECT_EQ(address.substr(0, 5), "5003:");
  // Four characters follow the colon; their value is not checked.
  EXPECT_EQ(address.size(), 9u);
}

}  // namespace
}  // namespace console
