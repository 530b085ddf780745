// A: asks for an alarm's date and message and appends the alarm to the data
// file.
#include <algorithm>
#include <optional>

#include "commands/commands.h"
#include "commands/field_value.h"
#include "console/console.h"
#include "console/text.h"
#include "store/data_format.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

constexpr const char* kDatePrompt = "Input Date for Alarm to Trigger";
constexpr const char* kDateFormat = "Required Format - xx/xx/xx";
constexpr const char* kFormatError = "Error in Date Format, Press any key to retry";
constexpr const char* kMessagePrompt =
    "Input Message Associated with Alarm, Example : Mom's Birthday";

// A two-digit year from 01 to 68 is 20yy, from 69 to 99 19yy, as POSIX %y
// reads it; the byte is the year - 1900.
unsigned char YearByte(unsigned char two_digits) {
  return two_digits <= 68 ? static_cast<unsigned char>(two_digits + 100) : two_digits;
}

// The fields stand at fixed places, whatever the separators and however long
// the entry is: the first two characters, the two from position 4, the last
// two. Nothing when a field's value is no date byte.
std::optional<store::DateTriple> ReadDate(const console::Text& entry) {
  const int length = static_cast<int>(entry.size());
  const auto month = DateFieldByte(FieldValue(console::Mid(entry, 1, 2)));
  const auto day = DateFieldByte(FieldValue(console::Mid(entry, 4, 2)));
  const auto year = DateFieldByte(FieldValue(console::Mid(entry, std::max(length - 1, 1), 2)));
  if (!month || !day || !year) return std::nullopt;
  return store::DateTriple{*month, *day, YearByte(*year)};
}

}  // namespace

void AddAlarm() {
  // Before anything is typed that could not be kept.
  store::CheckDataFileWritable();
  std::optional<store::DateTriple> date;
  for (;;) {
    console::ClearScreen();
    console::WriteLine(kDatePrompt);
    console::WriteLine(kDateFormat);
    date = ReadDate(console::ReadLine());
    if (date) break;
    console::WriteLine(kFormatError);
    console::WaitKey();
  }
  console::WriteLine(kMessagePrompt);
  const console::Text message = console::ReadLine();

  const console::Text record = store::EncodeRecord(*date, message);
  // To the file as it is now, not as it was before the prompts.
  store::UpdateDataFile([&record](const console::Text& now) { return console::Join(now, record); });
  console::EndProgram();
}

}  // namespace commands
