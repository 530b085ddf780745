// The printed form of a single-precision number: sign or blank, digits, one
// trailing blank.
#pragma once

#include "console/text.h"

namespace console {

Text NumberText(float value);

}  // namespace console
