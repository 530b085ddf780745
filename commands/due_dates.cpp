// B, D and 2: set the backup and/or defrag due date counting from today.
#include <algorithm>
#include <cstddef>

#include "calendar/calendar.h"
#include "commands/commands.h"
#include "console/console.h"
#include "console/failure.h"
#include "store/reminder_file.h"

namespace commands {

namespace {

constexpr int kBackupInterval = 7;   // days
constexpr int kDefragInterval = 20;  // days
constexpr int kBackupField = 1;      // 1-based positions in the due header
constexpr int kDefragField = 4;

constexpr const char* kBackupMessage = "Backup Date Succesfully Modified to 7 Days from Today";
constexpr const char* kDefragMessage = "Defrag Date Succesfully Modified to 20 Days from Today";

// Overwrites content from 1-based start on with triple, keeping the content's
// length: a field that runs past the end gets only its existing bytes. A
// content too short to reach the field is damaged, and the run stops.
void ReplaceField(console::Text& content, int start, const console::Text& triple) {
  if (start < 1 || static_cast<std::size_t>(start) > content.size())
    console::Fail(console::kIllegalFunctionCall);
  const std::size_t offset = static_cast<std::size_t>(start - 1);
  const std::size_t count = std::min(triple.size(), content.size() - offset);
  content.replace(offset, count, triple, 0, count);
}

}  // namespace

void SetBackupDueDate() {
  const calendar::Date today = calendar::TodayDate();
  const console::Text backup = calendar::MakeDueTriple(today, kBackupInterval);
  console::Text content = store::LoadDataFile();
  ReplaceField(content, kBackupField, backup);
  store::SaveDataFile(content);
  console::Beep();
  console::ClearScreen();
  console::WriteLine(kBackupMessage);
  console::EndProgram();
}

void SetDefragDueDate() {
  const calendar::Date today = calendar::TodayDate();
  const console::Text defrag = calendar::MakeDueTriple(today, kDefragInterval);
  console::Text content = store::LoadDataFile();
  ReplaceField(content, kDefragField, defrag);
  store::SaveDataFile(content);
  console::Beep();
  console::ClearScreen();
  console::WriteLine(kDefragMessage);
  console::EndProgram();
}

// Unlike B and D, this one clears the screen before it beeps.
void SetBothDueDates() {
  const calendar::Date today = calendar::TodayDate();
  const console::Text backup = calendar::MakeDueTriple(today, kBackupInterval);
  console::Text content = store::LoadDataFile();
  ReplaceField(content, kBackupField, backup);
  const console::Text defrag = calendar::MakeDueTriple(today, kDefragInterval);
  ReplaceField(content, kDefragField, defrag);
  store::SaveDataFile(content);
  console::ClearScreen();
  console::Beep();
  console::WriteLine(kBackupMessage);
  console::WriteLine(kDefragMessage);
  console::EndProgram();
}

}  // namespace commands
