/*
 * Takes texts apart and builds them, checking the arguments before any text is made.
 */
#include "console/text.h"

#include "console/failure.h"

namespace console {

Text Mid(const Text& text, int start, int length) {
  if (start < 1 || length < 0) Fail(kIllegalFunctionCall);
  // Without this, substr would throw std::out_of_range for a start two or more past the end.
  if (static_cast<std::size_t>(start) > text.size()) return Text();
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

Text Chr(int code) {
  if (code < 0 || code > 255) Fail(kIllegalFunctionCall);
  return Text(1, static_cast<char>(code));
}

Text Join(const Text& a, const Text& b) {
  // Exactly 32,767 bytes still pass: 32,766 and 1 join, 32,767 and 1 fail.
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) Fail(kIllegalFunctionCall);
  return a + b;
}

}  // namespace console
