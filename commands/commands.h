// What a run does. Each entry ends the run itself and never returns.
#pragma once

namespace commands {

[[noreturn]] void DailyCheck();
[[noreturn]] void SetBackupDueDate();
[[noreturn]] void SetDefragDueDate();
[[noreturn]] void SetBothDueDates();
[[noreturn]] void AddAlarm();
[[noreturn]] void EraseAlarms();
[[noreturn]] void ViewStoredData();

}  // namespace commands
