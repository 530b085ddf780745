// The printed form of a single-precision number: sign or blank, digits, one
// trailing blank.
#pragma once

#include <string_view>

#include "console/text.h"

namespace console {

Text NumberText(float value);

// The same text in a value of its own, made without the heap: the listing
// writes three numbers a row.
class NumberChars {
 public:
  explicit NumberChars(float value);
  // The text of a byte's value, a date's month, day or year, from a table,
  // put so that it ends at `end`, the eight characters before `end` written
  // over; gives where it starts.
  static char* PutByteBefore(char* end, unsigned char byte);
  std::string_view view() const { return {text_ + start_, sizeof text_ - start_}; }

 private:
  char text_[24];
  std::size_t start_ = sizeof text_;  // the text ends with the buffer
};

// The same text made through the value's exact decimal expansion, for any
// value; NumberText takes a shorter way for whole numbers below 10^7.
Text GeneralNumberText(float value);

}  // namespace console
