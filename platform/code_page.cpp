/*
 * Converts both ways between one-byte CP437 screen codes and Unicode, and decodes UTF-8 one
 * character at a time. A table of 256 UTF-8 strings is built once, on first need, from the
 * pictures below, plain ASCII and iconv. The reverse map is made by decoding that same table, so
 * the two directions cannot drift apart.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace platform {

namespace {

// iconv's CP437 takes 1 to 31 and 127 for controls; the PC drew pictures there.
constexpr std::array<const char*, 32> kLowPictures = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr const char* kHousePicture = "⌂";

std::string ConvertWithIconv(iconv_t converter, unsigned char code) {
  char in_byte = static_cast<char>(code);
  char* in = &in_byte;
  std::size_t in_left = 1;
  char buffer[8];
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    // A null input puts the converter back in its initial state, so one failed code does not
    // affect the codes converted after it.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return "?";
  }
  // iconv has moved out past the last byte it wrote, so the range is exactly the character.
  return std::string(buffer, out);
}

std::array<std::string, 256> BuildGlyphs() {
  std::array<std::string, 256> glyphs;
  for (int code = 0; code < 32; ++code) glyphs[code] = kLowPictures[code];
  glyphs[127] = kHousePicture;
  iconv_t converter = iconv_open("UTF-8", "CP437");
  for (int code = 32; code < 256; ++code) {
    // Already set to the house picture; the ASCII branch would not take it and iconv would give a
    // control.
    if (code == 127) continue;
    if (code < 127) {
      glyphs[code] = std::string(1, static_cast<char>(code));
    } else if (converter != reinterpret_cast<iconv_t>(-1)) {
      glyphs[code] = ConvertWithIconv(converter, static_cast<unsigned char>(code));
    } else {
      glyphs[code] = "?";
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return glyphs;
}

const std::array<std::string, 256>& Glyphs() {
  static const std::array<std::string, 256> glyphs = BuildGlyphs();
  return glyphs;
}

std::unordered_map<char32_t, unsigned char> BuildCodes() {
  std::unordered_map<char32_t, unsigned char> codes;
  // Code 0 is drawn as a blank too, but a blank reads back as 32.
  for (int code = 1; code < 256; ++code) {
    const Utf8Char decoded = DecodeUtf8(Glyphs()[code]);
    // emplace keeps the first entry: codes above 127 that fell back to "?" leave that character
    // mapped to 63.
    if (decoded.code_point) codes.emplace(*decoded.code_point, static_cast<unsigned char>(code));
  }
  return codes;
}

}  // namespace

const std::string& GlyphOf(unsigned char code) { return Glyphs()[code]; }

// Nullopt for a character the table does not draw, which includes the controls below 0x20 and 0x7F
// itself; code 127 is reached through its picture.
std::optional<unsigned char> CodeOf(char32_t character) {
  // Printable ASCII is its own code; most screens hold nothing else, and
  // then the tables (and iconv) are never needed.
  if (character >= 0x20 && character < 0x7f) return static_cast<unsigned char>(character);
  static const std::unordered_map<char32_t, unsigned char> codes = BuildCodes();
  const auto found = codes.find(character);
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

// Without a code point, length 0 means the bytes are empty or end inside a sequence valid so far;
// otherwise it counts the malformed bytes.
Utf8Char DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return {std::nullopt, 0};
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};

  std::size_t length;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {std::nullopt, 1};
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {std::nullopt, 0};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The second byte also rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (i == 1) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // The offending byte is left out of the length, since it may start the next character.
    if (byte < low || byte > high) return {std::nullopt, i};
    // Each byte adds six bits: E2 98 BA goes 0x2, 0x98, 0x263A, the face of code 1.
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length};
}

}  // namespace platform
