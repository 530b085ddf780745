// A: asks for an alarm's date and message and appends the alarm to the data
// file.
#include <optional>

#include "calendar/calendar.h"
#include "commands/alarm_date.h"
#include "commands/commands.h"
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

}  // namespace

void AddAlarm() {
  // Before anything is typed that could not be kept.
  store::CheckDataFileWritable();
  std::optional<store::DateTriple> date;
  for (;;) {
    console::ClearScreen();
    console::WriteLine(kDatePrompt);
    console::WriteLine(kDateFormat);
    date = AlarmDate(console::ReadLine(), calendar::TodayDate());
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
