#include "store/writer_lock.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "console/failure.h"
#include "store/file_errors.h"
#include "store/files.h"
#include "store/held_file.h"
#include "store/lock_wait.h"

namespace store {

namespace {

constexpr int kNoticeMs = 1000;
constexpr int kGiveUpMs = 60000;
// How long a wait that takes keys blocks before it looks at them.
constexpr int kKeySpellMs = 200;
// A lock made by an exclusive create cannot be waited for, only tried.
constexpr int kHeldFileRetryMs = 50;
constexpr std::uint32_t kOwnerOnly = 0600;
constexpr std::uint32_t kGroupOrOthers = 0077;
constexpr int kReplacedLockRetries = 3;
// The lock file's length says what the last writer left: one byte once its
// write ended and no temporary of it is left; anything else (a new lock
// file, one a power loss cut, a writer that died) means there may be.
constexpr std::int64_t kClean = 1;
constexpr std::int64_t kWriting = 2;
constexpr const char* kGaveUp = "another process held its lock for a minute";

bool NoLocksHere(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EBADF ||
         error == EINVAL;
}

// What a lock file found there is to the run.
enum class LockFileState { kSound, kOthersMayOpen, kAnotherUsers };

LockFileState StateOf(const platform::FileStatus& status) {
  if (status.kind != platform::FileKind::kRegular || status.owner != Files().UserId())
    return LockFileState::kAnotherUsers;
  return (status.mode & kGroupOrOthers) != 0 ? LockFileState::kOthersMayOpen
                                             : LockFileState::kSound;
}

// The user's own lock file that others may open: they may hold it on a
// descriptor of their own for as long as they like, so a new one, the
// user's alone, takes its place. A run that waits on the old one finds, once
// it has it, that it is no longer the lock file, and takes the new one.
int ReplaceLockFile(int directory, const std::string& name) {
  std::string made;
  int handle = -1;
  if (int error = Files().CreateUnique(directory, name + "-", &made, &handle); error != 0)
    return error;
  int error = Files().SetMode(handle, kOwnerOnly);
  Files().Close(handle);
  if (error == 0) error = Files().Rename(directory, made, name);
  if (error != 0) Files().Remove(directory, made);
  return error;
}

// The lock file, made once, the user's alone. Where another user's stands
// in its place (a shared directory whose sticky bit keeps it there), or the
// directory takes no new file, the data file itself is locked, which is then
// written in place and never replaced.
int OpenLockObject(const ResolvedFile& file, int* handle, bool* lock_file) {
  const std::string name = LockFileOf(file.name);
  *lock_file = true;
  for (int attempt = 0;; ++attempt) {
    const auto open = [&](platform::Access access) {
      return Files().Open(file.at(), name, access, handle);
    };
    int error = open(platform::Access::kReadWrite);
    if (error == ENOENT) {
      error = Files().Create(file.at(), name, kOwnerOnly, handle);
      // Made to last: what it says of the runs before must outlive a power loss.
      if (error == 0) Files().SyncDirectory(file.at());
      if (error == EEXIST) {
        error = open(platform::Access::kReadWrite);
      } else if (error == EPERM && open(platform::Access::kReadWrite) == 0) {
        // Another run made it first: sshfs says so as EPERM, not EEXIST.
        error = 0;
      }
    } else if (RefusesChange(error)) {
      // One that may only be read still locks; it only marks nothing.
      error = open(platform::Access::kReadOnly);
    }
    if (error != 0 && (!RefusesChange(error) || !file.exists)) return error;
    if (error != 0) break;
    platform::FileStatus status;
    if (error = Files().StatusOf(*handle, &status); error != 0) {
      Files().Close(*handle);
      return error;
    }
    const LockFileState state = StateOf(status);
    if (state == LockFileState::kSound) return 0;
    Files().Close(*handle);
    if (state == LockFileState::kAnotherUsers) break;
    if (attempt > 0) return EACCES;
    if (error = ReplaceLockFile(file.at(), name); error != 0) return error;
  }
  *lock_file = false;
  return OpenResolved(Files(), file, platform::Access::kReadOnly, handle);
}

// Whether the lock taken on handle is still that of the file at path: a run
// may have put a new lock file in its place meanwhile.
bool StillThere(int handle, int directory, const std::string& name) {
  platform::FileStatus held;
  platform::FileStatus named;
  return Files().StatusOf(handle, &held) == 0 && Files().Status(directory, name, &named) == 0 &&
         held.device == named.device && held.inode == named.inode;
}

// Tries until attempt stops saying EWOULDBLOCK, or a minute has gone by;
// gives its last answer. attempt(ms) takes at most ms when the lock is
// another's. The time is counted, not read from a clock: each attempt
// blocks or pauses for the time it was given.
int Waiting(const std::function<int(int milliseconds)>& attempt) {
  LockWait& wait = ShownLockWait();
  int error = attempt(0);
  const int spell = wait.TakesKeys() ? kKeySpellMs : kGiveUpMs;
  bool noticed = false;
  for (int waited = 0; error == EWOULDBLOCK || error == EAGAIN;) {
    if (waited >= kGiveUpMs) return EWOULDBLOCK;
    if (waited >= kNoticeMs && !noticed) {
      wait.Notice();
      noticed = true;
    }
    const int until = waited < kNoticeMs ? kNoticeMs : kGiveUpMs;
    const int milliseconds = std::min(spell, until - waited);
    error = attempt(milliseconds);
    waited += milliseconds;
    if (wait.TakesKeys()) wait.Pause(0);
  }
  return error;
}

// Short tries of the held file in the time given, as a create cannot wait.
int HeldFileAttempt(HeldFile& held, int milliseconds) {
  if (milliseconds == 0) return held.Try(0);
  int tried = EWOULDBLOCK;
  for (int left = milliseconds; left > 0 && tried == EWOULDBLOCK; left -= kHeldFileRetryMs) {
    const int pause = std::min(left, kHeldFileRetryMs);
    ShownLockWait().Pause(pause);
    tried = held.Try(pause);
  }
  return tried;
}

}  // namespace

std::string LockFileOf(const std::string& name) { return name + ".pelmo-lock"; }
std::string HeldFileOf(const std::string& name) { return name + ".pelmo-held"; }

WriterLock::WriterLock(const ResolvedFile& file) : file_(file) {
  if (int error = OpenLockObject(file, &handle_, &lock_file_); error != 0)
    FailFileOperation(FileOperation::kOpen, error, LockFileOf(file.path));
  int error = 0;
  try {
    // A lock the server never sees holds nothing against another machine.
    error = lock_file_ && Files().LocksStayHere(handle_) ? ENOLCK : Take(file);
    if (NoLocksHere(error)) {
      HeldFile held(file.at(), HeldFileOf(file.name));
      error = Waiting([&held](int milliseconds) { return HeldFileAttempt(held, milliseconds); });
      if (error == 0) held_.emplace(std::move(held));
    }
  } catch (...) {
    if (handle_ >= 0) Files().Close(handle_);
    throw;
  }
  if (error != 0) {
    if (handle_ >= 0) Files().Close(handle_);
    if (error == EWOULDBLOCK) FailOnFile(console::kPermissionDenied, file.path, kGaveUp);
    FailFileOperation(FileOperation::kOpen, error, LockFileOf(file.path));
  }
}

int WriterLock::Take(const ResolvedFile& file) {
  for (int attempt = 0; attempt <= kReplacedLockRetries; ++attempt) {
    if (attempt > 0) {
      Files().Close(handle_);
      handle_ = -1;
      if (int error = OpenLockObject(file, &handle_, &lock_file_); error != 0) return error;
    }
    const int error =
        Waiting([this](int milliseconds) { return Files().Lock(handle_, milliseconds); });
    if (error != 0 || !lock_file_ || StillThere(handle_, file_.at(), LockFileOf(file_.name)))
      return error;
  }
  return EWOULDBLOCK;
}

void WriterLock::AlsoLock(int data_handle) {
  const int error =
      Waiting([data_handle](int milliseconds) { return Files().Lock(data_handle, milliseconds); });
  // Where the file system has no locks the lock file's stands alone.
  if (error == 0 || NoLocksHere(error)) return;
  if (error == EWOULDBLOCK) FailOnFile(console::kPermissionDenied, file_.path, kGaveUp);
  FailFileOperation(FileOperation::kOpen, error, file_.path);
}

bool WriterLock::RunDiedWriting() {
  platform::FileStatus status;
  return lock_file_ && Files().StatusOf(handle_, &status) == 0 && status.size != kClean;
}

void WriterLock::MarkWriting(bool writing) {
  if (!lock_file_) return;
  // Best effort: an unmarked death leaves a temporary for a later sweep. The
  // mark is synced before a temporary can be made, so that no power loss
  // keeps the one and not the other; the clean mark needs no sync, as a
  // mark lost only brings one more sweep.
  if (Files().Truncate(handle_, writing ? kWriting : kClean) == 0 && writing) Files().Sync(handle_);
}

WriterLock::~WriterLock() {
  if (held_) held_->Release();
  Files().Close(handle_);
}

}  // namespace store
