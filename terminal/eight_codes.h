// Eight one-byte codes taken as one 64-bit word, so that rows and runs of
// text are looked at eight codes at a time. Each test is exact for the eight
// as a whole (a borrow or carry may spill into the bytes after the one that
// caused it, and only when that one already answers).
#pragma once

#include <cstdint>
#include <cstring>

namespace terminal {

inline constexpr std::uint64_t kEachOfEight = 0x0101010101010101;
inline constexpr std::uint64_t kTopBitOfEach = kEachOfEight * 0x80;

// The eight bytes at `at`, as they lie in memory.
inline std::uint64_t EightBytes(const void* at) {
  std::uint64_t eight;
  std::memcpy(&eight, at, sizeof eight);
  return eight;
}

// Whether one of the eight is below limit (at most 128): subtracting limit
// from each borrows into the top bit of just those, when it was clear.
constexpr bool AnyBelow(std::uint64_t eight, unsigned char limit) {
  return ((eight - kEachOfEight * limit) & ~eight & kTopBitOfEach) != 0;
}

// Whether one of the eight is above limit (at least 127): adding up to 127
// sets the top bit of just those, or it was set.
constexpr bool AnyAbove(std::uint64_t eight, unsigned char limit) {
  return (((eight + kEachOfEight * (127 - limit)) | eight) & kTopBitOfEach) != 0;
}

// Codes 32 to 126: the same in code page 437, ASCII and UTF-8.
constexpr bool IsPrintableAscii(unsigned char code) { return code >= 32 && code <= 126; }

constexpr bool AllPrintableAscii(std::uint64_t eight) {
  return !AnyBelow(eight, 32) && !AnyAbove(eight, 126);
}

}  // namespace terminal
