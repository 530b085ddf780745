/*
 * Checks how a typed line is turned into a value, as text by LineAsText and as a float by
 * LineAsNumber. Each function has its own case struct, a parameterised test that makes one call
 * per case, and tables grouped by outcome or form of input. Text is either given or refused, while
 * a number has a third outcome for values too large for a float. The functions differ on blank
 * lines and quotes: a blank line is an empty text but the number 0, and a quoted "5" is no number.
 */
#include "console/line_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <ostream>

namespace console {
namespace {

struct TextCase {
  const char* line;
  std::optional<Text> text;  // nullopt: refused
};

// GoogleTest uses this to describe the parameter, so a failure shows the line that was typed.
std::ostream& operator<<(std::ostream& out, const TextCase& c) {
  return out << "line \"" << c.line << "\"";
}

class LineAsTextTest : public testing::TestWithParam<TextCase> {};

// Comparing optionals keeps a refusal apart from an accepted empty text: nullopt and "" are not
// equal.
TEST_P(LineAsTextTest, GivesTheTextOrRefuses) {
  EXPECT_EQ(LineAsText(GetParam().line), GetParam().text);
}

// Blanks and tabs are skipped at the start, but only spaces are cut at the end: "a \t " loses its
// last space and then stops at the tab. An unquoted comma refuses the line wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    Plain, LineAsTextTest,
    testing::Values(TextCase{"Mom's Birthday", "Mom's Birthday"},
                    TextCase{"  Mom's Birthday  ", "Mom's Birthday"},
                    TextCase{"\t Mom's Birthday", "Mom's Birthday"}, TextCase{"", ""},
                    TextCase{"   ", ""}, TextCase{" \t ", ""},
                    TextCase{"a\t", "a\t"},  // only spaces are cut at the end
                    TextCase{"a \t ", "a \t"},
                    TextCase{"say \"hi\"", "say \"hi\""},  // a quote inside is just a character
                    TextCase{"Call Bob, 5pm", std::nullopt}, TextCase{"a,", std::nullopt},
                    TextCase{",a", std::nullopt}, TextCase{" , ", std::nullopt}));

// An opening quote counts after leading blanks, and the text up to the next quote is kept as it
// is, commas and padding included. Only blanks or tabs may follow the closing quote, so a doubled
// quote is refused and not read as an escaped one. Without a closing quote the rest of the line is
// taken, trailing spaces too.
INSTANTIATE_TEST_SUITE_P(Quoted, LineAsTextTest,
                         testing::Values(TextCase{"\"Call Bob, 5pm\"", "Call Bob, 5pm"},
                                         TextCase{"  \"  padded  \"  ", "  padded  "},
                                         TextCase{"\"x\"\t", "x"}, TextCase{"\"\"", ""},
                                         TextCase{"\"open to the end  ", "open to the end  "},
                                         TextCase{"\"", ""}, TextCase{"\"x\" y", std::nullopt},
                                         TextCase{"\"x\",", std::nullopt},
                                         TextCase{"\"x\"\"", std::nullopt}));

struct NumberCase {
  const char* line;
  LineNumber::Status status;
  // Compared only for accepted lines, so refused and overflowing rows leave it out.
  float value = 0;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
  return out << "line \"" << c.line << "\"";
}

class LineAsNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(LineAsNumberTest, GivesTheNumberOrRefuses) {
  const LineNumber number = LineAsNumber(GetParam().line);
  EXPECT_EQ(number.status, GetParam().status);
  if (GetParam().status == LineNumber::kAccepted) {
    // Exact equality is meant: the result must be the very float the compiler makes of the
    // literal, with no tolerance.
    EXPECT_EQ(number.value, GetParam().value);
  }
}

constexpr auto kAccepted = LineNumber::kAccepted;
constexpr auto kRefused = LineNumber::kRefused;
constexpr auto kOverflow = LineNumber::kOverflow;

// D works as an exponent letter like E, so "1D2" is 100. A float has 24 bits of precision, so
// 16777217 (2^24 + 1) becomes 16777216. A zero mantissa stays 0 however large the exponent.
INSTANTIATE_TEST_SUITE_P(
    Accepted, LineAsNumberTest,
    testing::Values(NumberCase{"", kAccepted, 0}, NumberCase{"   ", kAccepted, 0},
                    NumberCase{"\t", kAccepted, 0}, NumberCase{"12", kAccepted, 12},
                    NumberCase{"  7  ", kAccepted, 7}, NumberCase{"\t7\t", kAccepted, 7},
                    NumberCase{"-3.5", kAccepted, -3.5f}, NumberCase{"+2", kAccepted, 2},
                    NumberCase{".5", kAccepted, 0.5f}, NumberCase{"5.", kAccepted, 5},
                    NumberCase{"-.25", kAccepted, -0.25f}, NumberCase{"007", kAccepted, 7},
                    NumberCase{"0.1", kAccepted, 0.1f}, NumberCase{"1e3", kAccepted, 1000},
                    NumberCase{"1E+3", kAccepted, 1000}, NumberCase{"2.5e-1", kAccepted, 0.25f},
                    NumberCase{"1D2", kAccepted, 100}, NumberCase{"1d-2", kAccepted, 0.01f},
                    NumberCase{"16777217", kAccepted, 16777216},  // rounded to a float
                    NumberCase{"3.4028234e38", kAccepted, FLT_MAX},
                    NumberCase{"-3.4028234e38", kAccepted, -FLT_MAX},
                    NumberCase{"1e-50", kAccepted, 0},  // too small is zero, not an overflow
                    NumberCase{"0.000001e-40", kAccepted, 0}, NumberCase{"0e99999", kAccepted, 0}));

// The whole line must be one decimal number, with at least one digit in the mantissa and one after
// an exponent letter. The forms "0x10" and "inf", which strtof would take, are refused here.
INSTANTIATE_TEST_SUITE_P(Refused, LineAsNumberTest,
                         testing::Values(NumberCase{"y", kRefused}, NumberCase{"1,2", kRefused},
                                         NumberCase{"12ab", kRefused}, NumberCase{"1 2", kRefused},
                                         NumberCase{"-", kRefused}, NumberCase{"+", kRefused},
                                         NumberCase{".", kRefused}, NumberCase{"-.", kRefused},
                                         NumberCase{"1.2.3", kRefused}, NumberCase{"1e", kRefused},
                                         NumberCase{"1e+", kRefused}, NumberCase{"e5", kRefused},
                                         NumberCase{"--1", kRefused}, NumberCase{"1e2.5", kRefused},
                                         NumberCase{"\"5\"", kRefused},
                                         NumberCase{"0x10", kRefused}, NumberCase{"inf", kRefused},
                                         NumberCase{"7,", kRefused}));

// What counts is the value after rounding, not how it is written: "0.001e42" is 1e39. One exponent
// is too long even for a signed 64-bit integer. The last number lies exactly halfway between
// FLT_MAX and 2^128, where rounding to even goes up and out of range.
INSTANTIATE_TEST_SUITE_P(
    TooLarge, LineAsNumberTest,
    testing::Values(NumberCase{"1e39", kOverflow}, NumberCase{"-1e39", kOverflow},
                    NumberCase{"3.5e38", kOverflow}, NumberCase{"1e400", kOverflow},
                    NumberCase{"1e99999999999999999999", kOverflow},
                    NumberCase{"0.001e42", kOverflow},
                    NumberCase{"340282356779733661637539395458142568448", kOverflow}));

}  // namespace
}  // namespace console
