#include "app/start_up.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/command_word.h"
#include "app/help.h"
#include "app/lock_wait_shown.h"
#include "commands/commands.h"
#include "commands/due_dates.h"
#include "console/console.h"
#include "platform/services.h"
#include "store/reminder_file.h"

namespace app {

namespace {

// Tested in this order; the first row whose word matches exactly runs.
struct Command {
  std::array<std::string_view, 2> words;
  void (*entry)();
};
constexpr std::array kCommandTable{
    Command{{"", ""}, commands::DailyCheck},
    Command{{"h", "H"}, ShowHelp},
    Command{{"a", "A"}, commands::AddAlarm},
    Command{{"b", "B"}, commands::SetBackupDueDate},
    Command{{"d", "D"}, commands::SetDefragDueDate},
    Command{{"e", "E"}, commands::EraseAlarms},
    Command{{"v", "V"}, commands::ViewStoredData},
    Command{{"2", "2"}, commands::SetBothDueDates},
};

bool NamesCommand(const console::Text& word) {
  // libc++ 14 has no std::ranges::any_of.
  return std::any_of(kCommandTable.begin(), kCommandTable.end(), [&word](const Command& command) {
    return command.entry != commands::DailyCheck &&
           (word == command.words[0] || word == command.words[1]);
  });
}

[[noreturn]] void FirstRun() {
  // Today's due dates at once, so that a run cut short at the greeting
  // leaves a file whose dates are right.
  store::InitialiseDataFile(commands::DueHeaderFromToday());
  console::ClearScreen();
  console::WriteLine("Initializing PelmO Reminder");
  console::WriteLine("Press Enter to Continue");
  console::ReadNumber();
  console::WriteLine("");
  console::WriteLine("Pelmo Reminder Initialized. You may now use normally");
  commands::SetBothDueDates();
}

// The first row whose word matches; the daily check's when none does.
const Command& ChosenCommand(const console::Text& first_argument) {
  const console::Text word = CommandWord(first_argument, NamesCommand);
  for (const Command& command : kCommandTable) {
    if (word == command.words[0] || word == command.words[1]) return command;
  }
  return kCommandTable.front();
}

// The word is gone before the entry runs: the end of the run, which unwinds
// through here, has nothing to clean up in this frame.
[[noreturn]] void NormalRun(const console::Text& first_argument) {
  // An entry ends the run itself.
  ChosenCommand(first_argument).entry();
  commands::DailyCheck();
}

}  // namespace

void StartUp(const console::Text& first_argument) {
  // A data file here that may not be trusted is passed over, with a notice.
  if (store::ProbeDataFile(store::Refused::kCountsAsEmpty) == 0) {
    // Nothing stored here: the root directory's file serves when it has content.
    store::UseRootDataFile();
    if (store::ProbeDataFile(store::Refused::kFails) == 0) FirstRun();
  }
  NormalRun(first_argument);
}

int Run(platform::Terminal& terminal, platform::FileSystem& file_system, platform::Clock& clock,
        const console::Text& first_argument, console::Failure* failed) {
  const platform::Services services(terminal, file_system, clock);
  ScreenLockWait on_screen;
  StderrLockWait on_stderr;
  // Where no one may be there to type, the end of input is no key.
  const store::LockWaitShown lock_wait(terminal.Interactive()
                                           ? static_cast<store::LockWait&>(on_screen)
                                           : static_cast<store::LockWait&>(on_stderr));
  const console::Attachment console;
  const store::KeptProbe kept_probe;
  try {
    try {
      StartUp(first_argument);
    } catch (const console::Failure& failure) {
      if (failed != nullptr) *failed = failure;
      console::ReportFailure(failure);
    } catch (const console::Break&) {
      console::ReportBreak();
    }
  } catch (const console::ProgramEnd&) {
    // Every command ends here, through EndProgram.
  } catch (const console::InputEnd&) {
    // Said on stderr: a script whose input ran short sees what was left undone.
    if (failed != nullptr) failed->cause = "the input ended before the run was done";
  } catch (const console::Failure&) {
    // A failure while reporting one: the report has said what it could.
  }
  return 0;
}

}  // namespace app
