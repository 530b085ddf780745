#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>

namespace console {
namespace {

struct NumberCase {
  float value;
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
  return out << c.value << " -> \"" << c.text << "\"";
}

class NumberTextTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, WritesSignDigitsAndOneBlank) {
  EXPECT_EQ(NumberText(GetParam().value), GetParam().text);
  EXPECT_EQ(GeneralNumberText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, NumberTextTest,
    testing::Values(NumberCase{0, " 0 "}, NumberCase{-0.0f, " 0 "}, NumberCase{5, " 5 "},
                    NumberCase{-3, "-3 "}, NumberCase{-1, "-1 "}, NumberCase{96, " 96 "},
                    NumberCase{255, " 255 "}, NumberCase{16904, " 16904 "},
                    NumberCase{33808, " 33808 "}, NumberCase{-32768, "-32768 "},
                    NumberCase{1234567, " 1234567 "}, NumberCase{9999999, " 9999999 "},
                    NumberCase{-9999999, "-9999999 "}));

INSTANTIATE_TEST_SUITE_P(
    LargeNumbers, NumberTextTest,
    testing::Values(NumberCase{10000000, " 1E+07 "}, NumberCase{12345678, " 1.234568E+07 "},
                    NumberCase{100000000, " 1E+08 "}, NumberCase{-100000000, "-1E+08 "},
                    NumberCase{12000000, " 1.2E+07 "}, NumberCase{1e20f, " 1E+20 "},
                    NumberCase{FLT_MAX, " 3.402823E+38 "}, NumberCase{-FLT_MAX, "-3.402823E+38 "}));

INSTANTIATE_TEST_SUITE_P(
    Fractions, NumberTextTest,
    testing::Values(
        NumberCase{0.5f, " .5 "}, NumberCase{-0.25f, "-.25 "}, NumberCase{12.25f, " 12.25 "},
        NumberCase{-12.25f, "-12.25 "}, NumberCase{0.1f, " .1 "}, NumberCase{123.456f, " 123.456 "},
        NumberCase{1.0f / 3, " .3333333 "}, NumberCase{2.0f / 3, " .6666667 "},
        NumberCase{0.0123f, " .0123 "}, NumberCase{1.5e-7f, " 1.5E-07 "},
        NumberCase{0.0000001f, " .0000001 "}, NumberCase{1e-8f, " 1E-08 "},
        NumberCase{0.01234567f, " 1.234567E-02 "}, NumberCase{1.234567e-8f, " 1.234567E-08 "},
        NumberCase{FLT_MIN, " 1.175494E-38 "}, NumberCase{FLT_TRUE_MIN, " 1.401298E-45 "}));

// The float nearest to 0.01 lies just below it, so these only come out
// short when the rounding carries through all seven nines.
INSTANTIATE_TEST_SUITE_P(
    Rounding, NumberTextTest,
    testing::Values(NumberCase{12345665, " 1.234567E+07 "},   // a half rounds away from zero
                    NumberCase{-12345665, "-1.234567E+07 "},  // on both sides
                    NumberCase{12345675, " 1.234568E+07 "},   // not to even
                    NumberCase{12345664, " 1.234566E+07 "},   // below the half
                    NumberCase{16777215, " 1.677722E+07 "},   //
                    NumberCase{99999999.0f, " 1E+08 "},       // the float is 1E+08 itself
                    NumberCase{0.01f, " .01 "}, NumberCase{1e-6f, " .000001 "},
                    NumberCase{1.1f, " 1.1 "}, NumberCase{-2.7f, "-2.7 "}));

// Whole numbers take a shorter way; it must give the same bytes as the
// general one. Every value near zero, a stride through the rest of the 7
// digits, both sides of 10^7, and the floats just beside whole numbers.
TEST(NumberTextShortWayTest, AgreesWithTheGeneralWay) {
  const auto check = [](float value) {
    ASSERT_EQ(NumberText(value), GeneralNumberText(value)) << value;
    ASSERT_EQ(NumberText(-value), GeneralNumberText(-value)) << -value;
  };
  for (int value = 0; value <= 20000; ++value) check(static_cast<float>(value));
  for (int value = 20001; value <= 20'000'000; value += 997) check(static_cast<float>(value));
  for (int value = 9'999'900; value <= 10'000'100; ++value) check(static_cast<float>(value));
  for (int value = 1; value <= 10'000'000; value = value * 3 + 1) {
    check(std::nextafter(static_cast<float>(value), 0.0f));
    check(std::nextafter(static_cast<float>(value), 1e9f));
  }
}

// A date's bytes come from a table: it must hold what the number gives.
TEST(NumberTextShortWayTest, EveryByteFromTheTableIsItsNumber) {
  for (int byte = 0; byte < 256; ++byte) {
    char text[16];
    char* const end = text + sizeof text;
    char* const start = NumberChars::PutByteBefore(end, static_cast<unsigned char>(byte));
    EXPECT_EQ(std::string(start, end), GeneralNumberText(static_cast<float>(byte))) << byte;
  }
}

}  // namespace
}  // namespace console
