#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace console {

namespace {

constexpr int kSignificantDigits = 7;
constexpr int kPlainLimit = 7;  // largest power of ten written without an exponent

// A magnitude as significant digits (no trailing zeros) and the power of
// ten of the first digit.
struct Decimal {
  std::string digits;
  int first_power;
};

// A float's exact decimal expansion has at most 112 significant digits, so
// printing that many gives the true value and the rounding sees no false
// halves.
Decimal ExactDecimal(float magnitude) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.111e", static_cast<double>(magnitude));
  Decimal decimal;
  const char* at = buffer;
  for (; *at != 'e'; ++at) {
    if (*at != '.') decimal.digits += *at;
  }
  decimal.first_power = std::atoi(at + 1);
  return decimal;
}

// Half away from zero: the digits are of the magnitude, so a 5 or more in
// the first dropped place rounds up.
Decimal RoundToSignificant(Decimal decimal) {
  const bool round_up = decimal.digits[kSignificantDigits] >= '5';
  decimal.digits.resize(kSignificantDigits);
  if (round_up) {
    int at = kSignificantDigits - 1;
    while (at >= 0 && decimal.digits[at] == '9') decimal.digits[at--] = '0';
    if (at >= 0) {
      ++decimal.digits[at];
    } else {
      decimal.digits.insert(decimal.digits.begin(), '1');
      decimal.digits.pop_back();
      ++decimal.first_power;
    }
  }
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
  return decimal;
}

std::string PlainNotation(const Decimal& decimal, int last_power) {
  const int count = static_cast<int>(decimal.digits.size());
  if (last_power >= 0) return decimal.digits + std::string(last_power, '0');
  const int whole_digits = count + last_power;
  if (whole_digits > 0) {
    return decimal.digits.substr(0, whole_digits) + "." + decimal.digits.substr(whole_digits);
  }
  return "." + std::string(-whole_digits, '0') + decimal.digits;
}

std::string ExponentNotation(const Decimal& decimal) {
  std::string text(1, decimal.digits[0]);
  if (decimal.digits.size() > 1) text += "." + decimal.digits.substr(1);
  std::string exponent = std::to_string(std::abs(decimal.first_power));
  if (exponent.size() < 2) exponent.insert(exponent.begin(), '0');
  return text + (decimal.first_power < 0 ? "E-" : "E+") + exponent;
}

std::string Digits(float magnitude) {
  if (magnitude == 0) return "0";
  if (std::isinf(magnitude)) return "INF";
  if (std::isnan(magnitude)) return "NAN";
  const Decimal decimal = RoundToSignificant(ExactDecimal(magnitude));
  const int count = static_cast<int>(decimal.digits.size());
  const int last_power = decimal.first_power - (count - 1);
  if (last_power >= -kPlainLimit && last_power <= kPlainLimit &&
      count + last_power <= kSignificantDigits) {
    return PlainNotation(decimal, last_power);
  }
  return ExponentNotation(decimal);
}

}  // namespace

Text GeneralNumberText(float value) {
  const bool negative = value < 0;
  return (negative ? "-" : " ") + Digits(std::fabs(value)) + " ";
}

// Every date byte and every count is a whole number of at most 7 digits:
// exact, so its digits need no rounding and no decimal expansion.
NumberChars::NumberChars(float value) {
  const float magnitude = std::fabs(value);
  const auto whole = static_cast<std::uint32_t>(magnitude < 1e7f ? magnitude : 0);
  if (!(magnitude < 1e7f) || static_cast<float>(whole) != magnitude) {  // NaN too
    const Text text = GeneralNumberText(value);
    const std::size_t size = std::min(text.size(), sizeof text_);
    start_ = sizeof text_ - size;
    std::memcpy(text_ + start_, text.data(), size);
    return;
  }
  // From the trailing blank back to the sign, two digits at a time.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::size_t start = sizeof text_;
  text_[--start] = ' ';
  std::uint32_t rest = whole;
  while (rest >= 100) {
    const std::uint32_t pair = rest % 100;
    rest /= 100;
    text_[--start] = kPairs[2 * pair + 1];
    text_[--start] = kPairs[2 * pair];
  }
  if (rest >= 10) {
    text_[--start] = kPairs[2 * rest + 1];
    text_[--start] = kPairs[2 * rest];
  } else {
    text_[--start] = static_cast<char>('0' + rest);
  }
  text_[--start] = value < 0 ? '-' : ' ';
  start_ = start;
}

// Each byte's text, " 0 " to " 255 ", at the end of eight characters, so
// that one copy of eight moves it.
namespace {

struct ByteText {
  char last_eight[8];
  unsigned char size;
};

constexpr std::array<ByteText, 256> kByteTexts = [] {
  std::array<ByteText, 256> texts{};
  for (int byte = 0; byte < 256; ++byte) {
    ByteText& text = texts[static_cast<std::size_t>(byte)];
    int at = 8;
    text.last_eight[--at] = ' ';
    int rest = byte;
    do {
      text.last_eight[--at] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    text.last_eight[--at] = ' ';
    text.size = static_cast<unsigned char>(8 - at);
  }
  return texts;
}();

}  // namespace

char* NumberChars::PutByteBefore(char* end, unsigned char byte) {
  const ByteText& text = kByteTexts[byte];
  std::memcpy(end - sizeof text.last_eight, text.last_eight, sizeof text.last_eight);
  return end - text.size;
}

Text NumberText(float value) { return Text(NumberChars(value).view()); }

}  // namespace console
