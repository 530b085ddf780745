// Turns the bytes a terminal sends into keys as PollKey gives them: one byte
// for a key with a character, or the code 0 and the scan code for a key
// without one.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/text.h"

namespace console {

namespace scan {
inline constexpr unsigned char kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr unsigned char kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                               kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83,
                               kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
                               kCtrlPageDown = 118, kCtrlHome = 119, kCtrlPageUp = 132;
// A character typed that code page 437 has no cell for: a key without a
// character that no keyboard key has, so the line editor refuses it.
inline constexpr unsigned char kNoCell = 0;
}  // namespace scan

struct DecodedKey {
  Text key;              // empty: a sequence that is no key (consumed and dropped)
  std::size_t consumed;  // bytes taken from the front
};

// Decodes the first key of bytes (not empty). When more_may_come and the
// bytes could be the start of a longer sequence, gives nullopt: wait a little
// and call again, with more_may_come false once the wait ran out.
std::optional<DecodedKey> DecodeKey(std::string_view bytes, bool more_may_come);

}  // namespace console
