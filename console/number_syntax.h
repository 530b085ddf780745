// The one reading of a typed decimal number, for line input and for the
// fields of a date: an optional sign, digits with at most one point, and an
// exponent after E or D that counts only with at least one digit ("1E" is
// the number 1 followed by an E).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace console {

// The parts of the longest beginning of a text that forms a number.
struct NumberSyntax {
  std::size_t length = 0;  // 0: no number at all
  bool negative = false;
  std::string_view whole;     // digits before the point
  std::string_view fraction;  // digits after it
  bool exponent_negative = false;
  std::string_view exponent;  // digits after E or D, empty when there is none
};

NumberSyntax ScanNumber(std::string_view text);

// The single-precision value, rounded as strtof rounds; a value too small
// for it is 0. Nullopt for one too large.
std::optional<float> NumberValue(const NumberSyntax& number);

}  // namespace console
