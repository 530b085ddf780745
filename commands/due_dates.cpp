// B, D and 2: set the backup and/or defrag due date counting from today.
#include "commands/due_dates.h"

#include <algorithm>
#include <cstddef>

#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/failure.h"
#include "store/data_format.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

constexpr int kBackupInterval = 7;   // days
constexpr int kDefragInterval = 20;  // days

constexpr const char* kBackupMessage = "Backup Date Succesfully Modified to 7 Days from Today";
constexpr const char* kDefragMessage = "Defrag Date Succesfully Modified to 20 Days from Today";

// Overwrites content from 1-based start on with the date, keeping the
// content's length: a field that runs past the end gets only its existing
// bytes. A content too short to reach the field is damaged, and the run stops.
void ReplaceField(console::Text& content, int start, const store::DateTriple& date) {
  if (start < 1 || static_cast<std::size_t>(start) > content.size())
    console::Fail(console::kIllegalFunctionCall);
  const console::Text triple = store::EncodeTriple(date);
  const std::size_t offset = static_cast<std::size_t>(start - 1);
  const std::size_t count = std::min(triple.size(), content.size() - offset);
  content.replace(offset, count, triple, 0, count);
}

// B or D: one due date, interval days from today, at its field.
[[noreturn]] void SetOneDueDate(int field, int interval, const char* message) {
  const calendar::Date today = calendar::TodayDate();
  const store::DateTriple due = calendar::MakeDueTriple(today, interval);
  store::UpdateDataFile([&](console::Text content) {
    ReplaceField(content, field, due);
    return content;
  });
  console::Beep();
  console::ClearScreen();
  console::WriteLine(message);
  console::EndProgram();
}

}  // namespace

store::DueHeader DueHeaderFromToday() {
  const calendar::Date today = calendar::TodayDate();
  return store::DueHeader{calendar::MakeDueTriple(today, kBackupInterval),
                          calendar::MakeDueTriple(today, kDefragInterval)};
}

void SetBackupDueDate() { SetOneDueDate(store::kBackupField, kBackupInterval, kBackupMessage); }

void SetDefragDueDate() { SetOneDueDate(store::kDefragField, kDefragInterval, kDefragMessage); }

// Unlike B and D, this one clears the screen before it beeps.
void SetBothDueDates() {
  const store::DueHeader due = DueHeaderFromToday();
  store::UpdateDataFile([&](console::Text content) {
    ReplaceField(content, store::kBackupField, due.backup);
    ReplaceField(content, store::kDefragField, due.defrag);
    return content;
  });
  console::ClearScreen();
  console::Beep();
  console::WriteLine(kBackupMessage);
  console::WriteLine(kDefragMessage);
  console::EndProgram();
}

}  // namespace commands
