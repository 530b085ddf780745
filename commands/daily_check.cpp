// The run without a command: the overdue screen when the backup or the
// defrag has fallen due, then every alarm whose date has come.
#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/text.h"
#include "store/data_format.h"
#include "store/records.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

constexpr float kNotDue = -1;
constexpr int kStarRows = 24;
constexpr int kStarsPerRow = 77;
constexpr int kBackupNoticeRow = 11;
constexpr int kDefragNoticeRow = 16;
constexpr int kNoticeColumn = 25;
constexpr int kPromptRow = 24;
// Beeps follow each other like a speaker's, and a key ends the series.
constexpr int kBeepPauseMs = 250;

// The days by which today is past a due date, or kNotDue before it.
float Overdue(double today, double due) {
  return today >= due ? static_cast<float>(today - due) : kNotDue;
}

void WriteNotice(int row, const char* label, float figure) {
  console::Locate(row, kNoticeColumn);
  console::WriteText(label);
  console::WriteNumber(figure);
  console::WriteLine(" Days");
}

// One beep for each whole number from 1 to count, paced; a key typed during
// a pause is taken and ends the series. The count is the sum of both overdue
// figures, the kNotDue of a date that is not due included, so that one due
// date alone beeps one time fewer than it is overdue. Whether a key ended it.
bool BeepSeries(float count) {
  for (float beep = 1; beep <= count; ++beep) {
    console::Beep();
    if (beep + 1 <= count && !console::WaitKeyFor(kBeepPauseMs).empty()) return true;
  }
  return false;
}

void ShowOverdueScreen(float backup_overdue, float defrag_overdue) {
  console::ClearScreen();
  const console::Text stars(kStarsPerRow, '*');
  for (int row = 1; row <= kStarRows; ++row) console::WriteText(stars);
  if (backup_overdue != kNotDue) WriteNotice(kBackupNoticeRow, "Backup Overdue ", backup_overdue);
  if (defrag_overdue != kNotDue) WriteNotice(kDefragNoticeRow, "Defrag Overdue ", defrag_overdue);
  // The prompt stands from the first beep on: a long series says at once
  // that a key ends it, and that key is the one the prompt asks for.
  console::Locate(kPromptRow, 1);
  console::WriteLine("Press any Key to Continue");
  if (!BeepSeries(backup_overdue + defrag_overdue)) console::WaitKey();
}

// The overdue screen when a date is due, then each alarm that is.
void ShowWhatIsDue() {
  const console::Text content = store::LoadDataFile();

  const double backup_due = calendar::DayNumber(store::TripleAt(content, store::kBackupField));
  const calendar::Date date = calendar::TodayDate();
  const double today = calendar::DayNumber(date.month, date.day, date.year);
  const float backup_overdue = Overdue(today, backup_due);
  const float defrag_overdue =
      Overdue(today, calendar::DayNumber(store::TripleAt(content, store::kDefragField)));

  if (backup_overdue != kNotDue || defrag_overdue != kNotDue)
    ShowOverdueScreen(backup_overdue, defrag_overdue);

  if (store::HasNoAlarms(content)) return;

  store::AlarmWalk(content, [today](const store::Alarm& alarm) {
    if (today < calendar::DayNumber(alarm.date)) return;
    console::WriteLine(alarm.text);
    console::Beep();
    console::ReadNumber();
  });
}

}  // namespace

void DailyCheck() {
  ShowWhatIsDue();
  // The content is gone by now: the end of the run has nothing to clean up
  // in this frame on its way out, which makes it cheaper.
  console::EndProgram();
}

}  // namespace commands
