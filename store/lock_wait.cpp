/*
 * Keeps one process-wide pointer to the current wait; each LockWaitShown saves the one before it
 * and restores that when destroyed, so nested ones must end in reverse order.
 */
#include "store/lock_wait.h"

namespace store {

namespace {

class Unshown final : public LockWait {
 public:
  void Notice() override {}
  bool TakesKeys() override { return false; }
  void Pause(int) override {}
};

LockWait*& Shown() {
  static Unshown unshown;
  static LockWait* shown = &unshown;
  return shown;
}

}  // namespace

LockWaitShown::LockWaitShown(LockWait& wait) : outer_(Shown()) { Shown() = &wait; }

LockWaitShown::~LockWaitShown() { Shown() = outer_; }

LockWait& ShownLockWait() { return *Shown(); }

}  // namespace store
