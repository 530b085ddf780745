/*
 * Checks the tables and decoders between the screen's one-byte codes and UTF-8. GlyphOf and CodeOf
 * are held against each other, against iconv's CP437 and against picked examples; DecodeUtf8 and
 * Recode are run on good, broken and cut-off bytes. The checks that lean on iconv or on a C.UTF-8
 * locale skip themselves where the machine has none.
 */
#include "terminal/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>

#include <cwchar>
#include <set>

namespace terminal {
namespace {

TEST(CodePageTest, EveryCodeComesBackFromItsGlyph) {
  std::set<std::string> glyphs;
  // Code 0 is left out: it is drawn as a blank, like 32, and a blank reads back as 32.
  for (int code = 1; code < 256; ++code) {
    const std::string& glyph = GlyphOf(static_cast<unsigned char>(code));
    const Utf8Char decoded = DecodeUtf8(glyph);
    // An assertion, since the code point is dereferenced below.
    ASSERT_TRUE(decoded.code_point) << "code " << code;
    EXPECT_EQ(decoded.length, glyph.size()) << "code " << code << " has more than one character";
    EXPECT_EQ(CodeOf(*decoded.code_point), code) << "code " << code;
    glyphs.insert(glyph);
  }
  // The set drops duplicates, so 255 entries for 255 codes mean that no two share a glyph.
  EXPECT_EQ(glyphs.size(), 255u) << "two codes share a glyph";
}

// ASCII reads back as itself; its neighbours are no glyph of the screen's.
TEST(CodePageTest, OnlyPrintableAsciiIsItsOwnCode) {
  EXPECT_EQ(CodeOf(U' '), 32);
  EXPECT_EQ(CodeOf(U'~'), 126);
  EXPECT_EQ(CodeOf(U'\u2302'), 127);  // the house
  for (const char32_t no_glyph : {U'\x00', U'\x1b', U'\x1f', U'\x7f', U'\x80', U'\xa4'})
    EXPECT_FALSE(CodeOf(no_glyph)) << static_cast<int>(no_glyph);
}

// Eight bytes at a time, then the rest: a high byte anywhere counts.
TEST(CodePageTest, BeyondAsciiSeesAHighByteAnywhere) {
  // Lengths up to 19 take in the empty text, texts shorter than a block, exact blocks of 8 and 16,
  // and two blocks with a rest of up to three bytes.
  for (std::size_t length = 0; length <= 19; ++length) {
    const std::string ascii(length, '~');
    EXPECT_FALSE(BeyondAscii(ascii)) << length;
    for (std::size_t place = 0; place < length; ++place) {
      std::string text = ascii;
      text[place] = '\x80';
      EXPECT_TRUE(BeyondAscii(text)) << "length " << length << ", at " << place;
    }
  }
}

// What iconv's CP437 makes of one code, or nullopt when it has no character.
std::optional<std::string> IconvCp437(unsigned char code) {
  // Opened on the first call and kept for the later ones, so a failed open is remembered too.
  static const iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in_byte = static_cast<char>(code);
  char* in = &in_byte;
  std::size_t in_left = 1;
  char buffer[8];
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    // Puts the converter back in its initial state, so that a failed code does not affect the next
    // call.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return std::nullopt;
  }
  // iconv has moved out past the last byte it wrote, so the result is what lies between buffer and
  // out.
  return std::string(buffer, out);
}

TEST(CodePageTest, GlyphsAreIconvsCp437SaveThePicturesForControls) {
  // CP437 surely has the letter A, so no answer for it means no converter rather than a code
  // without a character.
  if (!IconvCp437('A')) GTEST_SKIP() << "iconv has no CP437 here";
  for (int code = 0; code < 256; ++code) {
    const std::optional<std::string> converted = IconvCp437(static_cast<unsigned char>(code));
    ASSERT_TRUE(converted) << "code " << code;
    const std::string& glyph = GlyphOf(static_cast<unsigned char>(code));
    if (code < 32 || code == 127) {
      // iconv gives the control itself; the PC drew a picture (0: a blank).
      EXPECT_EQ(*converted, std::string(1, static_cast<char>(code))) << "code " << code;
      // A first byte of 0x80 or more means a character beyond ASCII, so not the control itself.
      // The cast matters where char is signed, as such a byte would compare as negative.
      EXPECT_TRUE(code == 0 ? glyph == " " : static_cast<unsigned char>(glyph[0]) >= 0x80)
          << "code " << code;
    } else {
      EXPECT_EQ(glyph, *converted) << "code " << code;
    }
  }
}

// The screen is read back one cell per glyph, without asking the C library.
TEST(CodePageTest, EveryGlyphIsOneCellWide) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) GTEST_SKIP() << "no C.UTF-8 locale";
  // wcwidth answers by the calling thread's locale, so this one is put in place for the loop and
  // the previous one restored before it is freed.
  const locale_t previous = uselocale(utf8);
  for (int code = 0; code < 256; ++code) {
    const Utf8Char decoded = DecodeUtf8(GlyphOf(static_cast<unsigned char>(code)));
    ASSERT_TRUE(decoded.code_point) << "code " << code;
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(*decoded.code_point)), 1) << "code " << code;
  }
  uselocale(previous);
  freelocale(utf8);
}

TEST(CodePageTest, CodesAreDrawnAsThePcDrewThem) {
  struct Case {
    unsigned char code;
    const char* glyph;
  };
  // Codes 0 and 32 both draw a blank, which is why only GlyphOf is checked here and not the way
  // back.
  const Case cases[] = {{0, " "},   {1, "☺"},   {7, "•"},   {10, "◙"},  {12, "♀"},
                        {13, "♪"},  {20, "¶"},  {21, "§"},  {27, "←"},  {31, "▼"},
                        {127, "⌂"}, {32, " "},  {65, "A"},  {126, "~"}, {130, "é"},
                        {179, "│"}, {219, "█"}, {225, "ß"}, {233, "Θ"}, {250, "·"}};
  for (const Case& c : cases) EXPECT_EQ(GlyphOf(c.code), c.glyph) << "code " << int{c.code};
}

TEST(CodePageTest, CharactersWithoutAGlyphHaveNoCode) {
  EXPECT_EQ(CodeOf(U' '), 32);
  EXPECT_EQ(CodeOf(U'\u263A'), 1);
  EXPECT_EQ(CodeOf(U'\u00E9'), 130);
  EXPECT_EQ(CodeOf(U'\u4E00'), std::nullopt);
  EXPECT_EQ(CodeOf(U'\u20AC'), std::nullopt);  // the euro sign came after the PC
  EXPECT_EQ(CodeOf(U'\x1b'), std::nullopt);    // a control is no glyph
  EXPECT_EQ(CodeOf(0), std::nullopt);
}

TEST(DecodeUtf8Test, DecodesValidatesAndWaitsForTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<char32_t> code_point;
    std::size_t length;
  };
  // Without a code point, the length tells two cases apart: 0 means that the bytes so far may
  // still become a character and more are needed, while 1 or more is how many bad bytes to step
  // over. In the last case E2 86 is a good start that the letter A breaks, so the length is 2 and
  // the A is left to be decoded next. Its literal is split because the hex escape would otherwise
  // take in the A.
  const Case cases[] = {
      {"ascii", "Ab", U'A', 1},
      {"two bytes", "\xc3\xa9x", U'\u00E9', 2},
      {"three bytes", "\xe2\x86\x90", U'\u2190', 3},
      {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"highest", "\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4},
      {"empty", "", std::nullopt, 0},
      {"cut after one of two", "\xc3", std::nullopt, 0},
      {"cut after two of three", "\xe2\x86", std::nullopt, 0},
      {"cut after three of four", "\xf0\x9f\x98", std::nullopt, 0},
      {"lone continuation", "\x80z", std::nullopt, 1},
      {"overlong two bytes", "\xc0\x80", std::nullopt, 1},
      {"overlong three bytes", "\xe0\x80\x80", std::nullopt, 1},
      {"surrogate", "\xed\xa0\x80", std::nullopt, 1},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", std::nullopt, 1},
      {"no such lead byte", "\xf5\x80\x80\x80", std::nullopt, 1},
      {"broken after a good prefix",
       "\xe2\x86"
       "A",
       std::nullopt, 2},
  };
  for (const Case& c : cases) {
    const Utf8Char decoded = DecodeUtf8(c.bytes);
    EXPECT_EQ(decoded.code_point, c.code_point) << c.name;
    EXPECT_EQ(decoded.length, c.length) << c.name;
  }
}

TEST(CodePageTest, TextInATerminalsCharacterSet) {
  struct Case {
    std::string_view utf8;
    Charset charset;
    std::string_view bytes;
  };
  // A character that the set lacks becomes one question mark, however many bytes it had: the three
  // bytes of ═ give a single one. Escape sequences are ASCII and pass unchanged. In the last case
  // the stray FF gives one question mark and the cut-off E2 94 at the end gives one more, hence
  // a?b?.
  const Case cases[] = {
      {"Café ═ ☺", Charset::kUtf8, "Café ═ ☺"},
      {"Café ═ ☺", Charset::kLatin1, "Caf\xe9 ? ?"},
      {"Café ═ ☺", Charset::kAscii, "Caf? ? ?"},
      {"\x1b[2;1H½\u00A0£", Charset::kLatin1, "\x1b[2;1H\xbd\xa0\xa3"},
      {"\u0085", Charset::kLatin1, "?"},  // a control there, not a glyph
      {"a\xff"
       "b\xe2\x94",
       Charset::kAscii, "a?b?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Recode(c.utf8, c.charset), c.bytes)
        << c.utf8 << " as " << static_cast<int>(c.charset);
}

}  // namespace
}  // namespace terminal
