// The number that a field of a typed date stands for.
#pragma once

#include <optional>

#include "console/text.h"

namespace commands {

// Blanks, tabs and line feeds are skipped wherever they stand. Then an
// optional sign, digits with at most one point and an optional exponent after
// E or D; or & followed by octal digits, &H by hexadecimal and &O by octal
// ones. The number ends at the first character that cannot continue it; a
// text that does not begin with a number gives 0. A value beyond single
// precision fails with "Overflow".
float FieldValue(const console::Text& field);

// The byte of a date that a field's value stands for: the value rounded to
// the nearest whole number, halves to the even one; nothing when that is
// below 1 or above 255.
std::optional<unsigned char> DateFieldByte(float value);

}  // namespace commands
