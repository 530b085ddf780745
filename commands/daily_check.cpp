// The run without a command: the overdue screen when the backup or the
// defrag has fallen due, then every alarm whose date has come.
#include <cstdint>

#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/text.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

constexpr float kNotDue = -1;
constexpr int kBackupField = 1;  // 1-based positions in the due header
constexpr int kDefragField = 4;
constexpr int kStarRows = 24;
constexpr int kStarsPerRow = 77;
constexpr int kBackupNoticeRow = 11;
constexpr int kDefragNoticeRow = 16;
constexpr int kNoticeColumn = 25;
constexpr int kPromptRow = 24;
// Beeps follow each other like a speaker's, and a key ends the series.
constexpr int kBeepPauseMs = 250;

// The byte at a 1-based position; reading past the end fails the run.
int ByteAt(const console::Text& content, int position) {
  return console::Asc(console::Mid(content, position, 1));
}

// The day number of the date stored at a 1-based position.
double StoredDayNumber(const console::Text& content, int position) {
  const int month = ByteAt(content, position);
  const int day = ByteAt(content, position + 1);
  const int year = ByteAt(content, position + 2) + 1900;
  return calendar::DayNumber(static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
                             static_cast<std::int16_t>(year));
}

double AlarmDayNumber(const store::Alarm& alarm) {
  return calendar::DayNumber(alarm.month, alarm.day, static_cast<std::int16_t>(alarm.year + 1900));
}

void WriteNotice(int row, const char* label, float figure) {
  console::Locate(row, kNoticeColumn);
  console::WriteText(label);
  console::WriteNumber(figure);
  console::WriteLine(" Days");
}

// One beep for each whole number from 1 to count, paced; a key typed during
// a pause is taken and ends the series.
void BeepSeries(float count) {
  for (float beep = 1; beep <= count; ++beep) {
    console::Beep();
    if (beep + 1 <= count && !console::WaitKeyFor(kBeepPauseMs).empty()) return;
  }
}

void ShowOverdueScreen(float backup_overdue, float defrag_overdue) {
  console::ClearScreen();
  const console::Text stars(kStarsPerRow, '*');
  for (int row = 1; row <= kStarRows; ++row) console::WriteText(stars);
  if (backup_overdue != kNotDue) WriteNotice(kBackupNoticeRow, "Backup Overdue ", backup_overdue);
  if (defrag_overdue != kNotDue) WriteNotice(kDefragNoticeRow, "Defrag Overdue ", defrag_overdue);
  BeepSeries(backup_overdue + defrag_overdue);
  console::Locate(kPromptRow, 1);
  console::WriteLine("Press any Key to Continue");
  console::WaitKey();
}

}  // namespace

void DailyCheck() {
  const console::Text content = store::LoadDataFile();

  const double backup_due = StoredDayNumber(content, kBackupField);
  const calendar::Date date = calendar::TodayDate();
  const double today = calendar::DayNumber(date.month, date.day, date.year);
  float backup_overdue = kNotDue;
  if (today >= backup_due) backup_overdue = static_cast<float>(today - backup_due);
  const double defrag_due = StoredDayNumber(content, kDefragField);
  float defrag_overdue = kNotDue;
  if (today >= defrag_due) defrag_overdue = static_cast<float>(today - defrag_due);

  if (backup_overdue != kNotDue || defrag_overdue != kNotDue)
    ShowOverdueScreen(backup_overdue, defrag_overdue);

  if (content.size() == store::kHeaderLength) console::EndProgram();

  store::AlarmWalk(content, [today](const store::Alarm& alarm) {
    if (today < AlarmDayNumber(alarm)) return;
    console::WriteLine(alarm.text);
    console::Beep();
    console::ReadNumber();
  });
  console::EndProgram();
}

}  // namespace commands
