/*
 * Checks the two steps that turn typed date text into a stored byte. FieldValue reads the number a
 * text begins with as a single-precision value, giving 0 when there is none and failing on
 * overflow. DateFieldByte then rounds such a value and gives no byte when the result falls outside
 * 1 to 255.
 */
#include "commands/field_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "console/failure.h"
#include "tests/support/expect_failure.h"

namespace {

struct FieldCase {
  std::string text;
  float value;
};

// Prints the text quoted and escaped, so that empty texts, tabs and line feeds can be told apart
// in test output.
void PrintTo(const FieldCase& field, std::ostream* out) {
  *out << testing::PrintToString(field.text);
}

class FieldValueTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldValueTest, GivesTheNumberTheTextBeginsWith) {
  EXPECT_EQ(commands::FieldValue(GetParam().text), GetParam().value)
      << "text \"" << GetParam().text << "\"";
}

// Fields of at most two characters, as a date entry gives them.
const FieldCase kDateFields[] = {
    {"12", 12}, {"5/", 5}, {"x5", 0}, {"7 ", 7}, {" 7", 7}, {"", 0},   {"00", 0}, {".5", 0.5f},
    {"-1", -1}, {"&7", 7}, {"&8", 0}, {"&H", 0}, {"1E", 1}, {"/5", 0}, {"-", 0},  {".", 0}};
// An ampersand without H starts an octal number, so "&7" is 7, while in "&8" no valid digit
// follows and the value is 0.
INSTANTIATE_TEST_SUITE_P(DateFields, FieldValueTest, testing::ValuesIn(kDateFields));

const FieldCase kLongerTexts[] = {
    // Blanks, tabs and line feeds do not count, even inside the number.
    {"1 2", 12},
    {"\t7", 7},
    {"1\n2", 12},
    {"- 5", -5},
    {"1 E 1", 10},
    {"& H 1F", 31},
    // Sign, point and exponent.
    {"-.5", -0.5f},
    {"+3", 3},
    {"5.", 5},
    {"1.2.3", 1.2f},
    {"1E1", 10},
    {"1e2", 100},
    {"2D0", 2},
    {"1d-1", 0.1f},
    {"25E+1", 250},
    {"1E+", 1},
    {"1Ex", 1},
    {"1E-50", 0},
    {".E5", 0},
    {"12ab", 12},
    {"+-3", 0},
    // Octal and hexadecimal after an ampersand, in either case.
    {"&H1F", 31},
    {"&h1f", 31},
    {"&HFFg", 255},
    {"&O17", 15},
    {"&o17", 15},
    {"&17", 15},
    {"&178", 15},
    {"&H-1", 0},
    {"-&H1F", 0},
    {"&H1.5", 1},
    // Precision is the single-precision nearest.
    {"16777217", 16777216},
    {"0.1", 0.1f}};
// Reading stops at the first character that cannot continue the number: "&178" takes the octal
// digits 1 and 7, giving 1 * 8 + 7 = 15. 16777217 is 2^24 + 1, which a float cannot hold, so it
// becomes 16777216.
INSTANTIATE_TEST_SUITE_P(LongerTexts, FieldValueTest, testing::ValuesIn(kLongerTexts));

TEST(FieldValueOverflowTest, AValueBeyondSinglePrecisionFails) {
  for (const std::string text : {"1E39", "-4D38", "&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}) {
    SCOPED_TRACE(text);
    testing_support::ExpectFailure(console::kOverflow, [&text] { commands::FieldValue(text); });
  }
}

TEST(FieldValueOverflowTest, TheLargestSingleValueDoesNotFail) {
  EXPECT_EQ(commands::FieldValue("3.4028234E38"), 3.4028234E38f);
}

// Rounded halves to even, then held to 1 to 255.
TEST(DateFieldByteTest, RoundsAndRefusesWhatIsNoDateByte) {
  // Rounding comes before the range check: 0.5 goes to the even 0 and is refused, 254.5 goes to
  // 254 and is kept, and 255.5 goes to 256 and is refused.
  const struct {
    float value;
    std::optional<unsigned char> byte;
  } cases[] = {{0, std::nullopt},
               {0.4f, std::nullopt},
               {0.5f, std::nullopt},
               {0.6f, 1},
               {1, 1},
               {1.5f, 2},
               {2.5f, 2},
               {-0.4f, std::nullopt},
               {-1, std::nullopt},
               {254.5f, 254},
               {255, 255},
               {255.5f, std::nullopt},
               {256, std::nullopt},
               {3.4028234E38f, std::nullopt},
               {-3.4028234E38f, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(commands::DateFieldByte(c.value), c.byte) << c.value;
  }
}

}  // namespace
