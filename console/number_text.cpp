#include "console/number_text.h"

#include <algorithm>
#include <charconv>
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
    size_ = std::min(text.size(), sizeof text_);
    std::memcpy(text_, text.data(), size_);
    return;
  }
  text_[0] = value < 0 ? '-' : ' ';
  char* end = std::to_chars(text_ + 1, text_ + sizeof text_ - 1, whole).ptr;
  *end++ = ' ';
  size_ = static_cast<std::size_t>(end - text_);
}

Text NumberText(float value) { return Text(NumberChars(value).view()); }

}  // namespace console
