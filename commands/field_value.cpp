#include "commands/field_value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/failure.h"

namespace commands {

namespace {

// The characters of a field with the skipped ones left out.
class FieldReader {
 public:
  explicit FieldReader(const console::Text& text) : text_(text) {}

  // The next character that counts, or 0 at the end.
  char Peek() {
    while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Take() { ++pos_; }
  bool TakeIf(char upper) {
    if (std::toupper(static_cast<unsigned char>(Peek())) != upper) return false;
    Take();
    return true;
  }

 private:
  static bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

  const console::Text& text_;
  std::size_t pos_ = 0;
};

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The digit's value in radix 8 or 16, or -1 when it is not one of them.
int DigitValue(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

float Single(double value) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) console::Fail(console::kOverflow);
  return static_cast<float>(value);
}

float RadixNumber(FieldReader& reader, int radix) {
  double value = 0;
  for (int digit; (digit = DigitValue(reader.Peek(), radix)) >= 0; reader.Take()) {
    value = value * radix + digit;
  }
  return Single(value);
}

// Gathers the decimal number in the form strtof reads, so that the rounding
// is the library's.
float DecimalNumber(FieldReader& reader) {
  std::string number;
  if (reader.Peek() == '+' || reader.Peek() == '-') {
    number += reader.Peek();
    reader.Take();
  }
  bool has_digits = false;
  bool has_point = false;
  for (;; reader.Take()) {
    const char c = reader.Peek();
    if (IsDecimalDigit(c)) {
      has_digits = true;
    } else if (c == '.' && !has_point) {
      has_point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!has_digits) return 0;

  if (reader.TakeIf('E') || reader.TakeIf('D')) {
    std::string exponent = "e";
    if (reader.Peek() == '+' || reader.Peek() == '-') {
      exponent += reader.Peek();
      reader.Take();
    }
    bool has_exponent_digits = false;
    for (; IsDecimalDigit(reader.Peek()); reader.Take()) {
      exponent += reader.Peek();
      has_exponent_digits = true;
    }
    // A letter without digits after it ends the number before the letter.
    if (has_exponent_digits) number += exponent;
  }
  const float value = std::strtof(number.c_str(), nullptr);
  if (std::isinf(value)) console::Fail(console::kOverflow);
  return value;
}

}  // namespace

float FieldValue(const console::Text& field) {
  FieldReader reader(field);
  if (!reader.TakeIf('&')) return DecimalNumber(reader);
  if (reader.TakeIf('H')) return RadixNumber(reader, 16);
  reader.TakeIf('O');
  return RadixNumber(reader, 8);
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
