// Code page 437, the screen's and the keyboard's character set, to and from
// the terminal's UTF-8, and UTF-8 as a terminal of another character set
// shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// The UTF-8 glyph of a cell code: the PC's picture for 1 to 31 and 127, a
// blank for 0, iconv's CP437 for the rest.
const std::string& GlyphOf(unsigned char code);

// The cell code whose glyph is this character, if any.
std::optional<unsigned char> CodeOf(char32_t character);

// The character sets a terminal is taken to show.
enum class Charset { kUtf8, kLatin1, kAscii };

// Whether a byte is 0x80 or above: text without one is ASCII, the same in
// every character set.
bool BeyondAscii(std::string_view bytes);

// UTF-8 text in a terminal's character set: each character the set lacks
// becomes one '?', as does each byte that is not UTF-8, so a glyph still
// takes one cell.
std::string Recode(std::string_view utf8, Charset charset);

// Decodes one UTF-8 character from the front of bytes: its code point and
// length. Length 0: the bytes are an incomplete start; nullopt value: invalid.
struct Utf8Char {
  std::optional<char32_t> code_point;
  std::size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view bytes);

}  // namespace terminal
