/*
 * Both classes give the same notice but pass the time differently: the screen one through the
 * console's key wait, the stderr one through the platform's pause, which involves no screen.
 */
#include "app/lock_wait_shown.h"

#include <string>

#include "console/console.h"
#include "platform/standard_streams.h"
#include "platform/waiting.h"

namespace app {

namespace {

constexpr const char* kWaitNotice = "Waiting for another run of PelmO to finish";

}  // namespace

void ScreenLockWait::Notice() {
  console::WriteLine(kWaitNotice);
  Pause(0);  // shows it
}

void ScreenLockWait::Pause(int milliseconds) { console::WaitKeyFor(milliseconds); }

void StderrLockWait::Notice() { platform::PrintError(std::string("pelmo: ") + kWaitNotice); }

void StderrLockWait::Pause(int milliseconds) { platform::Pause(milliseconds); }

}  // namespace app
