#include "console/number_syntax.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace console {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view DigitsFrom(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(at, end - at);
}

// Whether a number that is out of float range is too large (rather than
// too small): the power of ten of its first non-zero digit is not negative.
bool TooLarge(const NumberSyntax& number) {
  constexpr long kLimit = 1000000;  // far beyond any float, and safe from overflow
  long exponent = 0;
  for (char digit : number.exponent) exponent = std::min(kLimit, exponent * 10 + (digit - '0'));
  if (number.exponent_negative) exponent = -exponent;
  const std::size_t first = number.whole.find_first_not_of('0');
  if (first != std::string_view::npos) {
    return static_cast<long>(number.whole.size() - first) - 1 + exponent >= 0;
  }
  const std::size_t first_fraction = number.fraction.find_first_not_of('0');
  return -static_cast<long>(first_fraction + 1) + exponent >= 0;
}

}  // namespace

NumberSyntax ScanNumber(std::string_view text) {
  NumberSyntax number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    number.negative = text[at] == '-';
    ++at;
  }
  number.whole = DigitsFrom(text, at);
  at += number.whole.size();
  if (at < text.size() && text[at] == '.') {
    number.fraction = DigitsFrom(text, at + 1);
    at += 1 + number.fraction.size();
  }
  if (number.whole.empty() && number.fraction.empty()) return NumberSyntax{};
  number.length = at;

  if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
    std::size_t digits_at = at + 1;
    bool negative = false;
    if (digits_at < text.size() && (text[digits_at] == '+' || text[digits_at] == '-')) {
      negative = text[digits_at] == '-';
      ++digits_at;
    }
    const std::string_view exponent = DigitsFrom(text, digits_at);
    if (!exponent.empty()) {
      number.exponent_negative = negative;
      number.exponent = exponent;
      number.length = digits_at + exponent.size();
    }
  }
  return number;
}

std::optional<float> NumberValue(const NumberSyntax& number) {
  std::string digits = std::string(number.whole) + "." + std::string(number.fraction);
  if (!number.exponent.empty()) {
    digits += number.exponent_negative ? "e-" : "e";
    digits += number.exponent;
  }
  // strtof rather than from_chars, whose float form needs the maths library
  // for the rounding mode. Out of range: infinite, or nothing left of a
  // number that was not zero.
  errno = 0;
  float value = std::strtof(digits.c_str(), nullptr);
  if (std::isinf(value) || (value == 0 && errno == ERANGE)) {
    if (TooLarge(number)) return std::nullopt;
    value = 0;
  }
  return number.negative ? -value : value;
}

}  // namespace console
