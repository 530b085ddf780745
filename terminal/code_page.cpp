#include "terminal/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "terminal/eight_codes.h"

namespace terminal {

namespace {

// The glyph of every code, as the PC drew it: pictures for 1 to 31 and 127
// (where iconv's CP437 has controls), a blank for 0, and for the rest the
// characters of iconv's CP437 (the last one is a no-break space). Sixteen
// codes a row.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

struct CodeOfGlyph {
  char32_t glyph;
  unsigned char code;
};

// Sorted by glyph. Code 0 is drawn as a blank too, but a blank reads back as 32.
constexpr std::array<CodeOfGlyph, 255> kCodesByGlyph = [] {
  std::array<CodeOfGlyph, 255> codes{};
  for (int code = 1; code < 256; ++code)
    codes[code - 1] = {kGlyphs[code], static_cast<unsigned char>(code)};
  std::sort(codes.begin(), codes.end(),
            [](const CodeOfGlyph& a, const CodeOfGlyph& b) { return a.glyph < b.glyph; });
  return codes;
}();

std::string Utf8(char32_t character) {
  std::string bytes;
  if (character < 0x80) {
    bytes += static_cast<char>(character);
  } else if (character < 0x800) {
    bytes += static_cast<char>(0xC0 | (character >> 6));
    bytes += static_cast<char>(0x80 | (character & 0x3F));
  } else {  // every glyph lies in the Basic Multilingual Plane
    bytes += static_cast<char>(0xE0 | (character >> 12));
    bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (character & 0x3F));
  }
  return bytes;
}

}  // namespace

const std::string& GlyphOf(unsigned char code) {
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> utf8;
    for (int code = 0; code < 256; ++code) utf8[code] = Utf8(kGlyphs[code]);
    return utf8;
  }();
  return glyphs[code];
}

std::optional<unsigned char> CodeOf(char32_t character) {
  // A screen read back is mostly ASCII, whose glyphs are their own codes.
  if (character < 0x80 && IsPrintableAscii(static_cast<unsigned char>(character)))
    return static_cast<unsigned char>(character);
  const auto found = std::lower_bound(
      kCodesByGlyph.begin(), kCodesByGlyph.end(), character,
      [](const CodeOfGlyph& entry, char32_t glyph) { return entry.glyph < glyph; });
  if (found == kCodesByGlyph.end() || found->glyph != character) return std::nullopt;
  return found->code;
}

// Eight bytes at a time: a listing's output is scanned whole.
bool BeyondAscii(std::string_view bytes) {
  std::uint64_t seen = 0;
  std::size_t at = 0;
  for (; at + sizeof seen <= bytes.size(); at += sizeof seen) seen |= EightBytes(bytes.data() + at);
  for (; at < bytes.size(); ++at) seen |= static_cast<unsigned char>(bytes[at]);
  return (seen & kTopBitOfEach) != 0;
}

std::string Recode(std::string_view utf8, Charset charset) {
  if (charset == Charset::kUtf8) return std::string(utf8);
  const char32_t highest = charset == Charset::kLatin1 ? 0xFF : 0x7F;
  std::string bytes;
  bytes.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Char decoded = DecodeUtf8(utf8);
    if (decoded.length == 0) {  // cut off at the end
      bytes += '?';
      break;
    }
    utf8.remove_prefix(decoded.length);
    // Latin-1's 0x80 to 0x9F are controls, not glyphs.
    const bool shown = decoded.code_point && *decoded.code_point <= highest &&
                       (*decoded.code_point < 0x80 || *decoded.code_point >= 0xA0);
    bytes += shown ? static_cast<char>(*decoded.code_point) : '?';
  }
  return bytes;
}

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
    if (byte < low || byte > high) return {std::nullopt, i};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length};
}

}  // namespace terminal
