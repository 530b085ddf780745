/*
 * Checks how DecodeKey turns the bytes a terminal sends into one key and the number of bytes that
 * key used up. Tables of cases feed two parameterized tests: one for input that can be decided at
 * once, one for input that is still a prefix. The flag passed with the bytes says whether more may
 * come, and only prefixes may give a different answer because of it. Expected keys are a single
 * character, a NUL followed by a code, or empty text where bytes are used up without giving a key.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace console {
namespace {

// The result has two characters even for code 0, so Scan(0), a key without a cell, stays distinct
// from the empty text that means no key. Scan(59) is NUL then 0x3b, which is F1.
Text Scan(unsigned char code) { return Text{'\0', static_cast<char>(code)}; }
// The parameter is unsigned so that code page 437 values above 127, such as 130 for é, can be
// written as they are; the cast then makes the char.
Text Char(unsigned char code) { return Text(1, static_cast<char>(code)); }

struct KeyCase {
  // A string literal ends at its first NUL here, so the case for a NUL byte has to build its
  // string with an explicit length.
  std::string bytes;
  Text key;
  // May be less than the length of bytes: "ab" gives "a" and 1, and the "b" stays for the next
  // call.
  std::size_t consumed;
};

// Shows a failing case as decimal numbers, since raw escape bytes would disturb the terminal: Up
// prints as "bytes 27 91 65". Reading each byte as unsigned keeps those above 127 from printing as
// negative.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
  out << "bytes";
  for (unsigned char byte : c.bytes) out << ' ' << static_cast<int>(byte);
  return out;
}

// Whole keys decode the same whether or not more bytes may follow.
class DecodeKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeyTest, GivesTheKeyAndItsLength) {
  for (bool more_may_come : {true, false}) {
    SCOPED_TRACE(more_may_come ? "more may come" : "no more to come");
    const auto decoded = DecodeKey(GetParam().bytes, more_may_come);
    // Stops this case here when nothing was decoded, because the lines below dereference the
    // result.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->key, GetParam().key);
    EXPECT_EQ(decoded->consumed, GetParam().consumed);
  }
}

// Malformed UTF-8 gives up only the bad lead byte: "\xc3(" uses 1, so the "(" is still read as a
// typed character. A well-formed character without a cell is used up whole.
INSTANTIATE_TEST_SUITE_P(Characters, DecodeKeyTest,
                         testing::Values(KeyCase{"a", "a", 1}, KeyCase{"ab", "a", 1},
                                         KeyCase{" ", " ", 1}, KeyCase{"~", "~", 1},
                                         KeyCase{"\x7f", Char(8), 1},  // Backspace
                                         KeyCase{"\x08", Char(8), 1}, KeyCase{"\r", Char(13), 1},
                                         KeyCase{"\n", Char(10), 1}, KeyCase{"\t", Char(9), 1},
                                         KeyCase{"\x03", Char(3), 1},
                                         KeyCase{std::string(1, '\0'), Scan(3), 1},
                                         KeyCase{"\xc3\xa9", Char(130), 2},      // é
                                         KeyCase{"\xc3\xbc!", Char(129), 2},     // ü
                                         KeyCase{"\xc2\xa3", Char(156), 2},      // £
                                         KeyCase{"\xe2\x96\x88", Char(219), 3},  // █
                                         // No cell for these: a key the line editor refuses.
                                         KeyCase{"\xe2\x82\xac", Scan(0), 3},      // €
                                         KeyCase{"\xe2\x9c\x93", Scan(0), 3},      // ✓
                                         KeyCase{"\xe4\xb8\xad", Scan(0), 3},      // 中
                                         KeyCase{"\xf0\x9f\x98\x80", Scan(0), 4},  // 😀
                                         KeyCase{"\xff", "", 1},          // not UTF-8
                                         KeyCase{"\xc3(", "", 1}));

// F1 to F10 plain are 59 to 68; Shift adds 25, Ctrl 35 and Alt 45, so Ctrl+F10 is 68 + 35 = 103.
// F11 and F12 start at 133 and add 2, 4 and 6 instead. The modifier parameter is 1 plus Shift 1,
// Alt 2 and Ctrl 4, which makes 7 Ctrl+Alt.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, DecodeKeyTest,
    testing::Values(KeyCase{"\x1bOP", Scan(59), 3}, KeyCase{"\x1bOQ", Scan(60), 3},
                    KeyCase{"\x1bOR", Scan(61), 3}, KeyCase{"\x1bOS", Scan(62), 3},
                    KeyCase{"\x1b[15~", Scan(63), 5}, KeyCase{"\x1b[17~", Scan(64), 5},
                    KeyCase{"\x1b[18~", Scan(65), 5}, KeyCase{"\x1b[19~", Scan(66), 5},
                    KeyCase{"\x1b[20~", Scan(67), 5}, KeyCase{"\x1b[21~", Scan(68), 5},
                    KeyCase{"\x1b[23~", Scan(133), 5}, KeyCase{"\x1b[24~", Scan(134), 5},
                    KeyCase{"\x1b[11~", Scan(59), 5},  // rxvt's F1
                    KeyCase{"\x1b[[A", Scan(59), 4},   // the Linux console's F1 to F5
                    KeyCase{"\x1b[[C", Scan(61), 4}, KeyCase{"\x1b[[E", Scan(63), 4},
                    KeyCase{"\x1b[1;2P", Scan(84), 6},   // Shift+F1
                    KeyCase{"\x1b[1;5P", Scan(94), 6},   // Ctrl+F1
                    KeyCase{"\x1b[1;3P", Scan(104), 6},  // Alt+F1
                    KeyCase{"\x1b[1;2R", Scan(86), 6},   // Shift+F3, not a cursor report
                    KeyCase{"\x1bO2S", Scan(87), 4},     // old xterm Shift+F4
                    KeyCase{"\x1b[15;2~", Scan(88), 7}, KeyCase{"\x1b[21;2~", Scan(93), 7},
                    KeyCase{"\x1b[21;5~", Scan(103), 7}, KeyCase{"\x1b[21;3~", Scan(113), 7},
                    KeyCase{"\x1b[23;2~", Scan(135), 7}, KeyCase{"\x1b[24;2~", Scan(136), 7},
                    KeyCase{"\x1b[23;5~", Scan(137), 7}, KeyCase{"\x1b[24;5~", Scan(138), 7},
                    KeyCase{"\x1b[23;3~", Scan(139), 7}, KeyCase{"\x1b[24;3~", Scan(140), 7},
                    KeyCase{"\x1b[24;7~", Scan(140), 7}));  // Ctrl+Alt: Alt wins

// Terminals differ in what they send, so Home alone is covered in four spellings. The Ctrl codes
// follow no fixed offset from the plain ones (Left 75 to 115, Right 77 to 116, Page Up 73 to 132),
// so each needs its own case. In the last case the "q" is left for the next call.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, DecodeKeyTest,
    testing::Values(KeyCase{"\x1b[A", Scan(72), 3}, KeyCase{"\x1b[B", Scan(80), 3},
                    KeyCase{"\x1b[C", Scan(77), 3}, KeyCase{"\x1b[D", Scan(75), 3},
                    KeyCase{"\x1bOA", Scan(72), 3}, KeyCase{"\x1bOD", Scan(75), 3},
                    KeyCase{"\x1b[H", Scan(71), 3}, KeyCase{"\x1b[F", Scan(79), 3},
                    KeyCase{"\x1bOH", Scan(71), 3}, KeyCase{"\x1bOF", Scan(79), 3},
                    KeyCase{"\x1b[1~", Scan(71), 4}, KeyCase{"\x1b[7~", Scan(71), 4},
                    KeyCase{"\x1b[4~", Scan(79), 4}, KeyCase{"\x1b[8~", Scan(79), 4},
                    KeyCase{"\x1b[2~", Scan(82), 4}, KeyCase{"\x1b[3~", Scan(83), 4},
                    KeyCase{"\x1b[5~", Scan(73), 4}, KeyCase{"\x1b[6~", Scan(81), 4},
                    KeyCase{"\x1b[1;5D", Scan(115), 6}, KeyCase{"\x1b[1;5C", Scan(116), 6},
                    KeyCase{"\x1b[1;5F", Scan(117), 6}, KeyCase{"\x1b[1;5H", Scan(119), 6},
                    KeyCase{"\x1b[6;5~", Scan(118), 6}, KeyCase{"\x1b[5;5~", Scan(132), 6},
                    KeyCase{"\x1b[4;5~", Scan(117), 6},
                    KeyCase{"\x1b[1;2D", Scan(75), 6},  // Shift changes no cursor key
                    KeyCase{"\x1b[1;3A", Scan(152), 6}, KeyCase{"\x1b[3;5~", Scan(147), 6},
                    KeyCase{"\x1b[Z", Scan(15), 3},  // Shift+Tab
                    KeyCase{"\x1b[Aq", Scan(72), 3}));

// Alt codes follow the keyboard's rows, not the alphabet: Q is 16 and P, nine keys on, is 25. Some
// literals are split because a hex escape takes in every hex digit after it, so "\x1ba" would not
// be Esc and "a". An Esc before another escape sequence or a UTF-8 character is a key by itself,
// and the rest is decoded next.
INSTANTIATE_TEST_SUITE_P(
    AltKeys, DecodeKeyTest,
    testing::Values(KeyCase{"\x1bq", Scan(16), 2}, KeyCase{"\x1bx", Scan(45), 2},
                    KeyCase{"\x1bX", Scan(45), 2},
                    KeyCase{"\x1b"
                            "a",
                            Scan(30), 2},
                    KeyCase{"\x1bm", Scan(50), 2}, KeyCase{"\x1bp", Scan(25), 2},
                    KeyCase{"\x1bl", Scan(38), 2}, KeyCase{"\x1bz", Scan(44), 2},
                    KeyCase{"\x1b"
                            "1",
                            Scan(120), 2},
                    KeyCase{"\x1b"
                            "0",
                            Scan(129), 2},
                    KeyCase{"\x1b!", "", 2},                 // Alt+! has no code
                    KeyCase{"\x1b\x1b[A", Char(27), 1},      // Esc, then Up
                    KeyCase{"\x1b\xc3\xa9", Char(27), 1}));  // Esc, then é

// An unknown sequence is used up to its final byte; otherwise its tail, such as "[99~", would be
// read as typed characters.
INSTANTIATE_TEST_SUITE_P(UnknownSequences, DecodeKeyTest,
                         testing::Values(KeyCase{"\x1b[99~", "", 5}, KeyCase{"\x1b[E", "", 3},
                                         KeyCase{"\x1b[24;1R", "", 7},  // a cursor report
                                         KeyCase{"\x1b[?1;2c", "", 7},  // a device report
                                         KeyCase{"\x1b[I", "", 3},      // focus in
                                         KeyCase{"\x1b[ q", "", 4},     // with an intermediate
                                         KeyCase{"\x1bOx", "", 3},  // keypad 8 in application mode
                                         KeyCase{"\x1b[[Z", "", 4}, KeyCase{"\x1b[1;2;3~", "", 8},
                                         KeyCase{"\x1b[1\r", "",
                                                 3}));  // broken off: the Enter stays

// A prefix waits while more may come; once the wait ran out it is taken as
// what it is.
struct PrefixCase {
  std::string bytes;
  Text key_when_no_more;
  // In each case below this is the full length of bytes, so a prefix leaves nothing behind once
  // the wait is over.
  std::size_t consumed;
};

std::ostream& operator<<(std::ostream& out, const PrefixCase& c) {
  return out << KeyCase{c.bytes, c.key_when_no_more, c.consumed};
}

class DecodeKeyPrefixTest : public testing::TestWithParam<PrefixCase> {};

// Both calls get the same bytes, so the flag alone decides between no answer yet and a final one.
TEST_P(DecodeKeyPrefixTest, WaitsThenTakesWhatCame) {
  EXPECT_FALSE(DecodeKey(GetParam().bytes, true).has_value());
  const auto decoded = DecodeKey(GetParam().bytes, false);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->key, GetParam().key_when_no_more);
  EXPECT_EQ(decoded->consumed, GetParam().consumed);
}

// Only two prefixes are keys in their own right: Esc, and Esc with "O", which could also have
// begun F1 as "\x1bOP". The others are cut-off sequences or characters and are dropped without a
// key.
INSTANTIATE_TEST_SUITE_P(Prefixes, DecodeKeyPrefixTest,
                         testing::Values(PrefixCase{"\x1b", Char(27), 1},   // Esc
                                         PrefixCase{"\x1bO", Scan(24), 2},  // Alt+O
                                         PrefixCase{"\x1b[", "", 2}, PrefixCase{"\x1b[1;5", "", 5},
                                         PrefixCase{"\x1b[1", "", 3}, PrefixCase{"\x1b[[", "", 3},
                                         PrefixCase{"\x1bO2", "", 3}, PrefixCase{"\xc3", "", 1},
                                         PrefixCase{"\xe2\x96", "", 2}));

}  // namespace
}  // namespace console
