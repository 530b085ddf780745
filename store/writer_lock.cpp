#include "store/writer_lock.h"

#include <errno.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "console/console.h"
#include "platform/services.h"
#include "store/file_errors.h"

namespace store {

namespace {

using platform::FileSystem;

constexpr int kPauseMs = 100;
constexpr int kPausesBeforeNotice = 10;  // a second
constexpr int kPausesBeforeGivingUp = 600;  // a minute
constexpr const char* kWaitNotice = "Waiting for another run of PelmO to finish";
constexpr std::uint32_t kOwnerOnly = 0600;
constexpr std::uint32_t kGroupOrOthers = 0077;

FileSystem& Files() { return platform::InstalledFileSystem(); }

bool NoLocksHere(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EBADF ||
         error == EINVAL;
}

// Only the user may open it, or another user could hold it.
int CheckLockFile(int handle) {
  platform::FileStatus status;
  if (int error = Files().StatusOf(handle, &status); error != 0) return error;
  if (status.kind != platform::FileKind::kRegular || status.owner != Files().UserId() ||
      (status.mode & kGroupOrOthers) != 0)
    return EACCES;
  return 0;
}

// The lock file, made once; where the directory takes no new file, the data
// file itself, which is then written in place and never replaced.
int OpenLockObject(const ResolvedFile& file, int* handle) {
  const std::string name = LockFileOf(file.name);
  int error = Files().Create(file.at(), name, kOwnerOnly, handle);
  if (error == EEXIST) error = Files().Open(file.at(), name, platform::Access::kReadOnly, handle);
  if (error == 0) {
    if (int refused = CheckLockFile(*handle); refused != 0) {
      Files().Close(*handle);
      return refused;
    }
    return 0;
  }
  if (!RefusesChange(error) || !file.exists) return error;
  return OpenResolved(Files(), file, platform::Access::kReadOnly, handle);
}

int ReadProcess(int directory, const std::string& name, int* process) {
  int handle = -1;
  if (int error = Files().Open(directory, name, platform::Access::kReadOnly, &handle); error != 0)
    return error;
  char digits[16] = {};
  std::size_t done = 0;
  int error = Files().ReadAt(handle, 0, digits, sizeof digits - 1, &done);
  platform::FileStatus status;
  if (error == 0) error = Files().StatusOf(handle, &status);
  Files().Close(handle);
  if (error != 0) return error;
  if (status.owner != Files().UserId()) return EACCES;
  *process = 0;
  std::from_chars(digits, digits + done, *process);
  return 0;
}

// One try at the exclusive create; EWOULDBLOCK while a live run holds it.
// One that a dead run left is taken over.
int TryHeldFile(int directory, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int handle = -1;
    int error = Files().Create(directory, name, kOwnerOnly, &handle);
    if (error == 0) {
      const std::string process = std::to_string(Files().ProcessId()) + "\n";
      std::size_t done = 0;
      error = Files().WriteAt(handle, 0, process.data(), process.size(), &done);
      Files().Close(handle);
      if (error != 0) Files().Remove(directory, name);
      return error;
    }
    if (error != EEXIST) return error;
    int holder = 0;
    if (ReadProcess(directory, name, &holder) == 0 && holder > 0 && Files().ProcessExists(holder))
      return EWOULDBLOCK;
    // A file still being written by its maker has no number yet.
    if (holder == 0 && attempt == 0) return EWOULDBLOCK;
    Files().Remove(directory, name);
  }
  return EWOULDBLOCK;
}

// Tries until try_once stops saying EWOULDBLOCK; gives its last answer.
// Without a console to say so, as in a test, it only waits.
int Waiting(const std::function<int()>& try_once) {
  const bool attended = console::ScreenHeld();
  for (int pause = 0;; ++pause) {
    const int error = try_once();
    if (error != EWOULDBLOCK && error != EAGAIN) return error;
    if (pause == kPausesBeforeGivingUp) return EWOULDBLOCK;
    if (!attended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
      continue;
    }
    if (pause == kPausesBeforeNotice) console::WriteLine(kWaitNotice);
    // Ctrl+C ends the run here as at any wait for a key.
    console::WaitKeyFor(kPauseMs);
  }
}

}  // namespace

std::string LockFileOf(const std::string& name) { return name + ".pelmo-lock"; }
std::string HeldFileOf(const std::string& name) { return name + ".pelmo-held"; }

WriterLock::WriterLock(const ResolvedFile& file) : directory_(file.directory) {
  if (int error = OpenLockObject(file, &handle_); error != 0)
    FailFileOperation(FileOperation::kOpen, error);
  int error = 0;
  try {
    // Without a console to say so, as in a test, the wait is the system's.
    const bool attended = console::ScreenHeld();
    error = Waiting([this, attended] { return Files().Lock(handle_, !attended); });
    if (NoLocksHere(error)) {
      const std::string held = HeldFileOf(file.name);
      const int at = file.at();
      error = Waiting([at, &held] { return TryHeldFile(at, held); });
      if (error == 0) held_ = held;
    }
  } catch (...) {
    Files().Close(handle_);
    throw;
  }
  if (error != 0) {
    Files().Close(handle_);
    FailFileOperation(error == EWOULDBLOCK ? FileOperation::kWrite : FileOperation::kOpen, error);
  }
}

WriterLock::~WriterLock() {
  if (!held_.empty())
    Files().Remove(directory_ ? directory_->handle() : platform::kCurrentDirectory, held_);
  Files().Close(handle_);
}

}  // namespace store
