// NumberText of any finite float, read back with the ReadNumber rules.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "console/line_rules.h"
#include "console/number_text.h"

namespace {

using console::LineNumber;
using console::Text;

// Sign or blank, at most 7 significant digits with at most one point, an
// optional exponent, one trailing blank.
void CheckForm(float value, const Text& text) {
  FUZZ_CHECK(text.size() >= 3 && text.back() == ' ');
  FUZZ_CHECK(text.front() == (value < 0 ? '-' : ' '));
  const std::size_t exponent = text.find('E');
  const Text mantissa = text.substr(1, std::min(exponent, text.size() - 1) - 1);
  FUZZ_CHECK(mantissa.find_first_not_of("0123456789.") == Text::npos);
  const std::size_t first = mantissa.find_first_not_of("0.");
  std::size_t digits = 0;
  for (std::size_t at = first == Text::npos ? mantissa.size() : first; at < mantissa.size(); ++at)
    digits += mantissa[at] != '.';
  FUZZ_CHECK(digits <= 7);
  if (mantissa.find('.') != Text::npos) FUZZ_CHECK(mantissa.back() != '0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(float)) return 0;
  float value;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;

  const Text text = console::NumberText(value);
  CheckForm(value, text);
  FUZZ_CHECK(text == console::GeneralNumberText(value));
  const Text trimmed = text.substr(text.front() == ' ' ? 1 : 0);
  const Text number = trimmed.substr(0, trimmed.size() - 1);

  const LineNumber read = console::LineAsNumber(number);
  FUZZ_CHECK(read.status == LineNumber::kAccepted);
  const LineNumber read_whole = console::LineAsNumber(text);  // with its blanks
  FUZZ_CHECK(read_whole.status == LineNumber::kAccepted && read_whole.value == read.value);

  // The digits are the value to 7 significant digits: off by at most half a
  // unit in the 7th digit, and exact for whole numbers below 10^7.
  const double digits = std::strtod(number.c_str(), nullptr);
  const double error = std::fabs(digits - static_cast<double>(value));
  FUZZ_CHECK(error <= 5e-7 * std::fabs(static_cast<double>(value)) * (1 + 1e-12));
  if (std::fabs(value) < 1e7f && value == std::trunc(value)) FUZZ_CHECK(read.value == value);
  // Reading them back gives the float nearest to them, so the value comes
  // back to within that half unit plus half a float step.
  FUZZ_CHECK(read.value == std::strtof(number.c_str(), nullptr));
  return 0;
}
