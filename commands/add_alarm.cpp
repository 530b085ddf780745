// A: asks for an alarm's date and message and appends the alarm to the data
// file.
#include <algorithm>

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

struct DateValues {
  float month = 0;
  float day = 0;
  float year = 0;
};

// The fields stand at fixed places, whatever the separators and however long
// the entry is: the first two characters, the two from position 4, the last
// two.
DateValues ReadDateFields(const console::Text& entry) {
  const int length = static_cast<int>(entry.size());
  return DateValues{FieldValue(console::Mid(entry, 1, 2)), FieldValue(console::Mid(entry, 4, 2)),
                    FieldValue(console::Mid(entry, std::max(length - 1, 1), 2))};
}

bool HasZero(const DateValues& date) { return date.month == 0 || date.day == 0 || date.year == 0; }

// The value rounded to the nearest whole number, halves to the even one (as
// the default rounding mode rounds, without the maths library). One outside 0
// to 255 fails in DateByte; the clamp only keeps huge values from overflowing
// the conversion to int, and leaves them outside.
unsigned char RoundedByte(float value) {
  const float clamped = std::clamp(value, -1.0f, 256.0f);
  int whole = static_cast<int>(clamped);  // towards zero
  if (whole > clamped) --whole;
  const float fraction = clamped - static_cast<float>(whole);
  if (fraction > 0.5f || (fraction == 0.5f && whole % 2 != 0)) ++whole;
  return store::DateByte(whole);
}

}  // namespace

void AddAlarm() {
  DateValues date;
  for (;;) {
    console::ClearScreen();
    console::WriteLine(kDatePrompt);
    console::WriteLine(kDateFormat);
    const console::Text entry = console::ReadLine();
    date = ReadDateFields(entry);
    if (!HasZero(date)) break;
    console::WriteLine(kFormatError);
    console::WaitKey();
  }
  console::WriteLine(kMessagePrompt);
  const console::Text message = console::ReadLine();

  const console::Text content = store::LoadDataFile();
  const store::DateTriple triple{RoundedByte(date.month), RoundedByte(date.day),
                                 RoundedByte(date.year)};
  const console::Text record = store::EncodeRecord(triple, message);
  store::SaveDataFile(console::Join(content, record));
  console::EndProgram();
}

}  // namespace commands
