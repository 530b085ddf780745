// LineAsText and LineAsNumber on any line.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "check.h"
#include "console/line_rules.h"

namespace {

using console::LineNumber;
using console::Text;

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Text TrimBlanks(const Text& line) {
  std::size_t start = 0, end = line.size();
  while (start < end && IsSpaceOrTab(line[start])) ++start;
  while (end > start && IsSpaceOrTab(line[end - 1])) --end;
  return line.substr(start, end - start);
}

void CheckText(const Text& line) {
  const std::optional<Text> text = console::LineAsText(line);
  const std::size_t start = line.find_first_not_of(" \t");
  const bool quoted = start != Text::npos && line[start] == '"';
  if (!quoted && line.find(',') == Text::npos) FUZZ_CHECK(text.has_value());
  if (quoted) {
    // Only blanks may follow the closing quote.
    const std::size_t close = line.find('"', start + 1);
    if (close != Text::npos && line.find_first_not_of(" \t", close + 1) != Text::npos) {
      FUZZ_CHECK(!text.has_value());
    }
  }
  if (text) {
    FUZZ_CHECK(line.find(*text) != Text::npos);
    if (quoted) {
      FUZZ_CHECK(text->find('"') == Text::npos);
    } else {
      FUZZ_CHECK(text->find(',') == Text::npos);
      FUZZ_CHECK(text->empty() || (!IsSpaceOrTab(text->front()) && text->back() != ' '));
      // Typed again, the text comes back unchanged.
      FUZZ_CHECK(console::LineAsText(*text) == text);
    }
  }

  // Inside double quotes any text without a quote gets through whole, commas
  // and blanks at either end included.
  Text unquoted;
  for (char c : line) {
    if (c != '"') unquoted += c;
  }
  FUZZ_CHECK(console::LineAsText("\"" + unquoted + "\"") == unquoted);
  FUZZ_CHECK(console::LineAsText(" \t\"" + unquoted + "\"\t ") == unquoted);
}

// Whether the whole text is one number: sign, digits with at most one point
// (at least one digit), then E or D with an optional sign and digits.
bool IsNumber(const Text& text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at == text.size()) return true;
  if (Text("EeDd").find(text[at]) == Text::npos) return false;
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t exponent_digits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++exponent_digits;
  return exponent_digits > 0 && at == text.size();
}

// The C library's reading of such a number, correctly rounded.
float LibraryValue(Text number) {
  for (char& c : number) {
    if (c == 'D' || c == 'd') c = 'e';
  }
  return std::strtof(number.c_str(), nullptr);
}

void CheckNumber(const Text& line) {
  const LineNumber number = console::LineAsNumber(line);
  const Text trimmed = TrimBlanks(line);
  if (trimmed.empty()) {
    FUZZ_CHECK(number.status == LineNumber::kAccepted && number.value == 0);
    return;
  }
  if (!IsNumber(trimmed)) {
    FUZZ_CHECK(number.status == LineNumber::kRefused);
    return;
  }
  const float expected = LibraryValue(trimmed);
  if (std::isinf(expected)) {
    FUZZ_CHECK(number.status == LineNumber::kOverflow);
    return;
  }
  FUZZ_CHECK(number.status == LineNumber::kAccepted);
  FUZZ_CHECK(number.value == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text line(reinterpret_cast<const char*>(data), size);
  CheckText(line);
  CheckNumber(line);
  return 0;
}
