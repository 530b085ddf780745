/*
 * Checks TableColumnWidth twice: against a short list of hand-picked characters, which needs no
 * locale, and against wcwidth for the code points from U+0080 up, which needs a UTF-8 locale and
 * is skipped without one.
 */
#include "terminal/char_width.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>

namespace terminal {
namespace {

TEST(CharWidthTest, CombiningWideAndPlainCharacters) {
  struct Case {
    char32_t character;
    int width;
  };
  const Case cases[] = {
      {U'a', 1},          {U'é', 1},      {U'\u0301', 0}, {U'\u200B', 0},     {U'\u00AD', 1},
      {U'\u1160', 0},     {U'一', 2},     {U'가', 2},     {U'\uFF21', 2},     {U'\U0001F600', 2},
      {U'\U00020000', 2}, {U'\u3000', 2}, {U'\uFE0F', 0}, {U'\U000E0100', 0}, {U'Ω', 1},
  };
  // The unary plus turns the character into an integer, so that the message shows its hex number.
  for (const Case& c : cases)
    EXPECT_EQ(TableColumnWidth(c.character), c.width) << std::hex << "U+" << +c.character;
}

// The table says what the C library says of every character it knows, where
// a UTF-8 locale lets it.
TEST(CharWidthTest, TheTableIsTheCLibrarys) {
  locale_t utf8{};
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"})
    if ((utf8 = newlocale(LC_CTYPE_MASK, name, locale_t{})) != locale_t{}) break;
  if (utf8 == locale_t{}) GTEST_SKIP() << "no UTF-8 locale to ask wcwidth in";
  const locale_t previous = uselocale(utf8);
  int differences = 0;
  // Stops after ten differences, so that a wholly different table does not flood the output.
  for (char32_t character = 0x80; character <= 0x10FFFF && differences < 10; ++character) {
    // Surrogates are not characters.
    if (character >= 0xD800 && character <= 0xDFFF) continue;
    const int expected = wcwidth(static_cast<wchar_t>(character));
    // A negative width means that the C library does not know the character as printable, so there
    // is nothing to compare.
    if (expected < 0 || TableColumnWidth(character) == expected) continue;
    ++differences;
    ADD_FAILURE() << std::hex << "U+" << +character << ": wcwidth " << expected << ", table "
                  << TableColumnWidth(character);
  }
  // The previous locale must be back in use before utf8 is freed, as a locale in use may not be
  // freed.
  uselocale(previous);
  freelocale(utf8);
}

}  // namespace
}  // namespace terminal
