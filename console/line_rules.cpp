/*
 * Reads a typed line as a single value, text or number, after skipping leading blanks, and refuses
 * it when something other than blanks follows a closing quote or the number.
 */
#include "console/line_rules.h"

#include <cstddef>
#include <string_view>

#include "console/number_syntax.h"

namespace console {

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsSpaceOrTab(text[at])) ++at;
  return at;
}

bool OnlyBlanksFrom(std::string_view text, std::size_t at) {
  return SkipBlanks(text, at) == text.size();
}

}  // namespace

std::optional<Text> LineAsText(const Text& line) {
  const std::string_view text = line;
  const std::size_t start = SkipBlanks(text, 0);
  if (start < text.size() && text[start] == '"') {
    const std::size_t close = text.find('"', start + 1);
    // With no closing quote the text runs to the line's end, trailing blanks included.
    if (close == std::string_view::npos) return Text(text.substr(start + 1));
    if (!OnlyBlanksFrom(text, close + 1)) return std::nullopt;
    return Text(text.substr(start + 1, close - start - 1));
  }
  // A comma would start a second value, and only one was asked for.
  if (text.find(',', start) != std::string_view::npos) return std::nullopt;
  // Only spaces are dropped at the end, so a trailing tab stays; a blank line gives an empty text.
  std::size_t end = text.size();
  while (end > start && text[end - 1] == ' ') --end;
  return Text(text.substr(start, end - start));
}

LineNumber LineAsNumber(const Text& line) {
  const std::string_view text = line;
  const std::size_t start = SkipBlanks(text, 0);
  if (start == text.size()) return {LineNumber::kAccepted, 0};
  const NumberSyntax number = ScanNumber(text.substr(start));
  // "1E" is refused here: the scan takes only the 1, and the E left over is not a blank.
  if (number.length == 0 || !OnlyBlanksFrom(text, start + number.length)) {
    return {LineNumber::kRefused, 0};
  }
  const std::optional<float> value = NumberValue(number);
  if (!value) return {LineNumber::kOverflow, 0};
  return {LineNumber::kAccepted, *value};
}

}  // namespace console
