// "V": the two due dates and every stored alarm on one scrolling screen.
#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/console.h"
#include "store/data_format.h"
#include "store/records.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

// The date bytes as stored, not normalised, then the text one byte per item,
// so the text breaks at column 80 whatever the byte.
void WriteAlarm(const store::Alarm& alarm) {
  calendar::WriteDate(alarm.date, true);
  console::WriteEachByte(alarm.text);
  console::WriteLine("");
}

}  // namespace

void ViewStoredData() {
  console::ClearScreen();
  const console::Text content = store::LoadDataFile();

  console::WriteText("Next Scheduled Backup Date = ");
  calendar::WriteStoredDate(content, store::kBackupField);
  console::WriteText("Next Scheduled Defrag Date = ");
  calendar::WriteStoredDate(content, store::kDefragField);

  console::WriteLine("");
  console::WriteLine("Scheduled Alarms");
  console::WriteLine("");

  if (store::HasNoAlarms(content)) {
    console::WriteLine("No Alarms on Record");
    console::EndProgram();
  }

  store::AlarmWalk(content, WriteAlarm);
  console::WriteLine("");
  console::WriteLine("No More Alarms on Record");
  console::EndProgram();
}

}  // namespace commands
