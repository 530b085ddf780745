/*
 * Checks both directions of talking to a tmux server without running one. Requests built from a
 * terminal name, working directory, process id and command words are compared with recorded bytes.
 * Replies, recorded or put together message by message, are fed to a TmuxReplyReader, which keeps
 * its state between calls to Take, collects the printed text for Output and puts the bytes to send
 * back into the caller's answer. End tells the reader that the stream is over, which is a failure
 * unless the exit message has already arrived.
 */
#include "terminal/tmux_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/tmux_recorded_frames.h"

namespace terminal {
namespace {

using namespace tmux_recorded;

TEST_F(TmuxClientTest, RequestIsByteForByteWhatTmuxSends) {
  const std::optional<std::string> request =
      BuildTmuxRequest({"xterm", "/tmp/i17t", 27989}, kCaptureWords);
  ASSERT_TRUE(request);
  // The order counts as well as the content: the messages that describe the client come first,
  // then the one that ends them, and the command last.
  EXPECT_EQ(*request, kRecordedFlags + kRecordedTerm + kRecordedTtyName +
                          kRecordedWorkingDirectory + kRecordedClientPid + kRecordedDone +
                          kRecordedCommand);
  EXPECT_EQ(BuildTmuxWriteReady(1), kRecordedWriteReady);
}

TEST_F(TmuxClientTest, RequestThatTmuxWouldRefuseIsNotBuilt) {
  // The explicit length keeps the NUL inside the string; without it the literal would stop at "xt"
  // and be a valid name.
  EXPECT_FALSE(BuildTmuxRequest({std::string("xt\0erm", 6), "/", 1}, kCaptureWords));
  EXPECT_FALSE(BuildTmuxRequest({"xterm", "/", 1}, {"display", std::string("a\0b", 3)}));
  // Header and text with its NUL at exactly tmux's largest message, and one more.
  EXPECT_TRUE(BuildTmuxRequest({std::string(16384 - 17, 't'), "/", 1}, kCaptureWords));
  // The first size gives 16 header bytes + 16367 characters + 1 NUL = 16384, just allowed. One
  // more character makes 16385.
  EXPECT_FALSE(BuildTmuxRequest({std::string(16384 - 16, 't'), "/", 1}, kCaptureWords));
  EXPECT_FALSE(BuildTmuxRequest({"xterm", "/", 1}, {"display", std::string(16384, 'w')}));
}

TEST_F(TmuxClientTest, RecordedReplyGivesTheOutputWholeOrByteByByte) {
  TmuxReplyReader whole;
  std::string answer;
  EXPECT_EQ(whole.Take(kRecordedReply, answer), TmuxReplyReader::State::kFinished);
  EXPECT_EQ(whole.Output(), kRecordedOutput);
  EXPECT_EQ(answer, kRecordedWriteReady);

  TmuxReplyReader piecewise;
  std::string piecewise_answer;
  TmuxReplyReader::State state = TmuxReplyReader::State::kReading;
  // Single bytes split every header and body at every place. The reader must still be reading
  // before each byte, so it can finish only on the last one, and the answer must come out once,
  // not once per call.
  for (std::size_t i = 0; i < kRecordedReply.size(); ++i) {
    ASSERT_EQ(state, TmuxReplyReader::State::kReading) << "finished early, at byte " << i;
    state = piecewise.Take(kRecordedReply.substr(i, 1), piecewise_answer);
  }
  EXPECT_EQ(state, TmuxReplyReader::State::kFinished);
  EXPECT_EQ(piecewise.Output(), kRecordedOutput);
  EXPECT_EQ(piecewise_answer, kRecordedWriteReady);
}

TEST_F(TmuxClientTest, NewerServersCloseTheStreamAndSendFlagsAndAnExitMessage) {
  TmuxReplyReader reader;
  std::string answer;
  // After the opening come a write of "text\n" to stream 1, the closing of that stream, 8 bytes of
  // flags, and an exit with status 0 followed by an empty text. Neither the flags nor the exit
  // text may end up in the output.
  const std::string reply = kOpenOutput + Message(304, Int(1) + "text\n") +
                            Message(306, Int(1)) + Message(218, std::string(8, '\0')) +
                            Message(203, Int(0) + std::string("\0", 1));
  EXPECT_EQ(reader.Take(reply, answer), TmuxReplyReader::State::kFinished);
  EXPECT_EQ(reader.Output(), "text\n");
}

// A flood of writes, each well-formed, is cut off once it passes what any
// pane could print; up to that it is taken.
TEST_F(TmuxClientTest, OutputBeyondTheLargestPaneIsTooLong) {
  // With its header and stream number this message is 16 + 4 + 16000 = 16020 bytes, below the
  // 16384 limit, so only the running total can stop the reader.
  const std::string chunk = Message(304, Int(1) + std::string(16000, 'x'));
  TmuxReplyReader reader;
  std::string answer;
  TmuxReplyReader::State state = reader.Take(kOpenOutput, answer);
  std::size_t printed = 0;
  // The bound of twice the limit ends the loop even if the reader never reports kTooLong.
  while (state == TmuxReplyReader::State::kReading && printed < 2 * kLargestTmuxOutput) {
    state = reader.Take(chunk, answer);
    printed += 16000;
  }
  EXPECT_EQ(state, TmuxReplyReader::State::kTooLong);
  EXPECT_GT(printed, kLargestTmuxOutput);
  // The count includes the chunk that was turned down, so it may pass the limit by up to one
  // chunk, while the text kept by the reader may not pass it at all.
  EXPECT_LE(printed, kLargestTmuxOutput + 16000);
  EXPECT_LE(reader.Output().size(), kLargestTmuxOutput);
}

TEST_F(TmuxClientTest, AnythingButThePlainReplyIsUnexpected) {
  struct Case {
    const char* name;
    std::string reply;
  };
  // Message's third argument is the peer version and its fourth replaces the length field. A plain
  // one-character write is 16 + 4 + 1 = 21 bytes long, so 0x10000 | 21 has the right length plus a
  // flag bit. Several cases end with a good exit to show that it does not make up for the earlier
  // fault.
  const Case cases[] = {
      {"a version reply", Message(12, "")},
      {"a version reply from protocol 9", Message(12, "", 9)},
      {"another peer version", kOpenOutput.substr(0, 8) + Int(7) + kOpenOutput.substr(12)},
      {"an unknown message", kOpenOutput + Message(210, "")},
      {"a header shorter than itself", Message(304, Int(1), 8, 15)},
      {"a message past the largest", Message(304, Int(1), 8, 16385)},
      {"a descriptor, up to 3.5", Message(304, Int(1) + "x", 8, 0x10000 | 21)},
      {"a descriptor, from 3.6", Message(304, Int(1) + "x", 8, 0x80000000 | 21)},
      {"standard error", kRecordedErrorReply},
      {"a write before the opening", Message(304, Int(1) + "x") + kExitZero},
      {"a write after the closing", kOpenOutput + Message(306, Int(1)) +
                                        Message(304, Int(1) + "x") + kExitZero},
      {"an opening too short", Message(303, Int(1) + Int(1)) + kExitZero},
      {"a write without its stream", kOpenOutput + Message(304, "") + kExitZero},
      {"a non-zero exit status", kOpenOutput + Message(203, Int(1))},
      {"an exit without its status", kOpenOutput + Message(203, "")},
  };
  for (const Case& c : cases) {
    // A new reader for each case, since one that has failed stays failed.
    TmuxReplyReader reader;
    std::string answer;
    EXPECT_EQ(reader.Take(c.reply, answer), TmuxReplyReader::State::kUnexpected) << c.name;
    // Nothing more is taken once the reply has gone wrong.
    EXPECT_EQ(reader.Take(kExitZero, answer), TmuxReplyReader::State::kUnexpected) << c.name;
  }
}

TEST_F(TmuxClientTest, EndBeforeTheExitIsUnexpected) {
  // Cuts before anything arrives, inside the first 16-byte header, and one byte short of the
  // whole. Take can't tell these from a slow reply and goes on reading; only End makes them a
  // failure.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, kRecordedReply.size() - 1}) {
    TmuxReplyReader reader;
    std::string answer;
    EXPECT_EQ(reader.Take(kRecordedReply.substr(0, cut), answer),
              TmuxReplyReader::State::kReading);
    EXPECT_EQ(reader.End(), TmuxReplyReader::State::kUnexpected) << "cut at " << cut;
  }
  TmuxReplyReader finished;
  std::string answer;
  finished.Take(kRecordedReply, answer);
  EXPECT_EQ(finished.End(), TmuxReplyReader::State::kFinished);
}

}  // namespace
}  // namespace terminal
