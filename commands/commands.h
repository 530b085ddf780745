// What a run does. Each entry ends the run itself and never returns.
#pragma once

namespace commands {

[[noreturn]] void DailyCheck();
// The daily check up to its end, where it returns instead: the start-up's
// way to run it, so that a login's run ends without the unwinding of the
// end of the run, which costs more than the whole check.
void ShowWhatIsDue();
[[noreturn]] void SetBackupDueDate();
[[noreturn]] void SetDefragDueDate();
[[noreturn]] void SetBothDueDates();
[[noreturn]] void AddAlarm();
[[noreturn]] void EraseAlarms();
[[noreturn]] void ViewStoredData();

}  // namespace commands
