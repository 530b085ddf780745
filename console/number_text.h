// The printed form of a single-precision number: sign or blank, digits, one
// trailing blank.
#pragma once

#include "console/text.h"

namespace console {

Text NumberText(float value);

// The same text made through the value's exact decimal expansion, for any
// value; NumberText takes a shorter way for whole numbers below 10^7.
Text GeneralNumberText(float value);

}  // namespace console
