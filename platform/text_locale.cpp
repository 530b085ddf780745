/*
 * Answers both questions from locale objects of its own, leaving the process's global locale
 * alone. The character set comes from the codeset name of the user's locale; a width comes from
 * wcwidth, with the calling thread switched to a UTF-8 locale for that one call.
 */
#include "platform/text_locale.h"

#include <cctype>
#include <cwchar>
#include <string>

#include "platform/compat.h"
#include "terminal/char_width.h"

namespace platform {

namespace {

// "UTF-8", "utf8", "ISO-8859-1", "ISO8859-1" alike: lower case, no dashes or
// underscores.
std::string CodesetOf(locale_t locale) {
  std::string name;
  for (const char* at = nl_langinfo_l(CODESET, locale); *at != '\0'; ++at)
    if (*at != '-' && *at != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
  return name;
}

// The character set's locale that the environment names, or none.
locale_t UserLocale() { return newlocale(LC_CTYPE_MASK, "", locale_t{}); }

// Kept for the rest of the run.
locale_t FindUtf8Locale() {
  const locale_t user = UserLocale();
  // The locale returned here is not freed, since ColumnWidth goes on using it; those turned down
  // are freed.
  if (user != locale_t{} && CodesetOf(user) == "utf8") return user;
  if (user != locale_t{}) freelocale(user);
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8", "UTF-8"}) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t{});
    if (locale == locale_t{}) continue;
    if (CodesetOf(locale) == "utf8") return locale;
    freelocale(locale);
  }
  return locale_t{};
}

}  // namespace

terminal::Charset TerminalCharset() {
  const locale_t user = UserLocale();
  if (user == locale_t{}) return terminal::Charset::kAscii;
  const std::string codeset = CodesetOf(user);
  freelocale(user);
  if (codeset == "utf8") return terminal::Charset::kUtf8;
  if (codeset == "iso88591" || codeset == "latin1") return terminal::Charset::kLatin1;
  return terminal::Charset::kAscii;
}

int ColumnWidth(char32_t character) {
  // Searched for on the first call only; finding none is remembered too.
  static const locale_t utf8 = FindUtf8Locale();
  if (utf8 == locale_t{}) return terminal::TableColumnWidth(character);
  // wcwidth goes by the thread's current locale, so the previous one must be put back before
  // returning.
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(character));
  uselocale(previous);
  // Passed on as it is, so -1 for a character that is not printable.
  return width;
}

}  // namespace platform
