/*
 * Runs a function that should raise a console failure and reports the outcome, either as a test
 * check or as plain text; exceptions of other types pass through.
 */
#include "tests/support/expect_failure.h"

#include <gtest/gtest.h>

namespace testing_support {

console::Failure ExpectFailure(std::string_view message, const std::function<void()>& fn,
                               console::SourceLocation where) {
  // Lives until return, so both checks below also report the caller's line.
  const ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                                     "ExpectFailure");
  try {
    fn();
  } catch (const console::Failure& failure) {
    EXPECT_EQ(failure.message, message);
    return failure;
  }
  ADD_FAILURE() << "no failure";
  return console::Failure{};
}

std::string FailureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const console::Failure& failure) {
    return failure.message;
  }
  return "no failure";
}

}  // namespace testing_support
