// Byte texts and the text operations whose misuse fails the run.
#pragma once

#include <string>

namespace console {

using Text = std::string;  // any byte values, no terminator

inline constexpr int kMaxTextLength = 32767;

// The sub-text from 1-based start, length characters long. A start below 1 or
// a negative length fails; a start past the end or a length of 0 gives the
// empty text; a length past the end is cut there.
Text Mid(const Text& text, int start, int length);
// The one-byte text of a code 0 to 255.
Text Chr(int code);
// a followed by b; fails beyond 32,767 bytes.
Text Join(const Text& a, const Text& b);

}  // namespace console
