// The two ways a run shows that it waits for another run's lock: on the
// screen, where Ctrl+C ends the wait, or as a line on stderr where no one may
// be there to type (cron, a script, a pipe).
#pragma once

#include "store/lock_wait.h"

namespace app {

class ScreenLockWait final : public store::LockWait {
 public:
  void Notice() override;
  bool TakesKeys() override { return true; }
  void Pause(int milliseconds) override;
};

class StderrLockWait final : public store::LockWait {
 public:
  void Notice() override;
  bool TakesKeys() override { return false; }
  void Pause(int milliseconds) override;
};

}  // namespace app
