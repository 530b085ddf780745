// What a typed line gives as a text or as a number, and which lines are
// refused.
#pragma once

#include <optional>

#include "console/text.h"

namespace console {

// The text of a line for ReadLine; nullopt when the line is refused.
std::optional<Text> LineAsText(const Text& line);

struct LineNumber {
  enum Status { kAccepted, kRefused, kOverflow } status = kRefused;
  float value = 0;
};
// The number of a line for ReadNumber.
LineNumber LineAsNumber(const Text& line);

}  // namespace console
