// How a run's wait for another run's lock is shown. store/ only says when:
// app/ gives the run one that draws on the screen and takes keys, or one
// that writes to stderr where no one may be there to type.
#pragma once

namespace store {

class LockWait {
 public:
  virtual ~LockWait() = default;
  // Said once, when the wait has lasted a moment.
  virtual void Notice() = 0;
  // Whether a key can end the wait. Then the wait blocks in short spells and
  // Pause(0) looks at the keys between them.
  virtual bool TakesKeys() = 0;
  // Waits milliseconds, for keys where it takes them; Ctrl+C ends the run.
  virtual void Pause(int milliseconds) = 0;
};

// Makes wait the one a lock's wait goes through, for as long as this lives.
// Without one, as in most tests, a wait says nothing, takes no key and
// pauses not at all.
class LockWaitShown {
 public:
  explicit LockWaitShown(LockWait& wait);
  ~LockWaitShown();
  LockWaitShown(const LockWaitShown&) = delete;
  LockWaitShown& operator=(const LockWaitShown&) = delete;

 private:
  LockWait* outer_;
};

LockWait& ShownLockWait();

}  // namespace store
