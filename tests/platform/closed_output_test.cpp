// Output to a pipe whose reader has gone: the run goes on and ends normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/posix_terminal.h"

namespace platform {
namespace {

TEST(ClosedOutput, WritingToAPipeWithoutReaderDoesNotEndTheProcess) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  const int input = open("/dev/null", O_RDONLY);
  ASSERT_GE(input, 0);
  {
    PosixTerminal terminal(input, pipe_ends[1]);
    terminal.PrintLines({"nobody reads this"});
    terminal.PrintLines({"nor this"});
  }
  SUCCEED() << "still running";
  close(pipe_ends[1]);
  close(input);
}

}  // namespace
}  // namespace platform
