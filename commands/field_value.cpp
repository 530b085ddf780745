#include "commands/field_value.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "console/number_syntax.h"

namespace commands {

namespace {

// The field without the blanks, tabs and line feeds, which count nowhere.
std::string CountedCharacters(const console::Text& field) {
  std::string counted;
  for (char c : field) {
    if (c != ' ' && c != '\t' && c != '\n') counted += c;
  }
  return counted;
}

bool Is(char c, char upper) { return std::toupper(static_cast<unsigned char>(c)) == upper; }

// The digit's value in radix 8 or 16, or -1 when it is not one of them.
int DigitValue(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

float RadixNumber(std::string_view text, int radix) {
  double value = 0;
  for (char c : text) {
    const int digit = DigitValue(c, radix);
    if (digit < 0) break;
    value = value * radix + digit;
  }
  if (!(value <= std::numeric_limits<float>::max())) console::Fail(console::kOverflow);
  return static_cast<float>(value);
}

float DecimalNumber(std::string_view text) {
  const console::NumberSyntax number = console::ScanNumber(text);
  if (number.length == 0) return 0;
  const std::optional<float> value = console::NumberValue(number);
  if (!value) console::Fail(console::kOverflow);
  return *value;
}

}  // namespace

float FieldValue(const console::Text& field) {
  const std::string counted = CountedCharacters(field);
  std::string_view text = counted;
  if (text.empty() || text[0] != '&') return DecimalNumber(text);
  text.remove_prefix(1);
  if (!text.empty() && Is(text[0], 'H')) return RadixNumber(text.substr(1), 16);
  if (!text.empty() && Is(text[0], 'O')) text.remove_prefix(1);
  return RadixNumber(text, 8);
}

std::optional<unsigned char> DateFieldByte(float value) {
  // Halves to even as the default rounding mode rounds, without the maths
  // library. The clamp only keeps huge values from overflowing the conversion
  // to int, and leaves them outside.
  const float clamped = std::clamp(value, -1.0f, 256.0f);
  int whole = static_cast<int>(clamped);  // towards zero
  if (whole > clamped) --whole;
  const float fraction = clamped - static_cast<float>(whole);
  if (fraction > 0.5f || (fraction == 0.5f && whole % 2 != 0)) ++whole;
  if (whole < 1 || whole > 255) return std::nullopt;
  return static_cast<unsigned char>(whole);
}

}  // namespace commands
