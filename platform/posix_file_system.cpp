/*
 * Carries out the FileSystem interface with POSIX calls, handing errno back as the method's own
 * result. Directory handles go through At before they reach the system, opens share OpenRetrying,
 * and what fstat or fstatat found goes through Fill. Handles, statuses and byte counts are written
 * to the caller only once the call has succeeded. WriteAt, a Lock with a time limit, CreationMask,
 * GroupMembers and ChangeDirectory touch state that belongs to the whole process (signal actions,
 * the real-time timer, the mask, the walk of the user entries, the current directory), so other
 * threads can notice them at work. The /proc readers near the end serve ThisRun and ProcessStart,
 * which tell one run from another.
 */
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/compat.h"
#include "platform/waiting.h"

namespace platform {

namespace {

// The system call is written as the argument, so errno is read straight after it with nothing
// between that could overwrite it. Fits calls that give 0 or -1.
int Result(int returned) { return returned == 0 ? 0 : errno; }

int OpenFlags(Access access) {
  switch (access) {
    case Access::kReadWrite:
      return O_RDWR;
    case Access::kWriteOnly:
      return O_WRONLY;
    case Access::kReadOnly:
      return O_RDONLY;
  }
  // Reached only by a value outside the enum: the three named ones return above.
  return O_RDWR;
}

// kCurrentDirectory is a fixed -100, but AT_FDCWD is each system's own number (-2 on macOS), so
// the one must be turned into the other before a call.
int At(int directory) { return directory == kCurrentDirectory ? AT_FDCWD : directory; }

// The link refusal comes from OpenWithoutLinks, which adds O_NOFOLLOW to the flags given here.
// mode counts only together with O_CREAT; the other callers pass 0. On failure *handle keeps its
// old value, which SyncDirectory relies on with its -1.
int OpenRetrying(int directory, const std::string& name, int flags, mode_t mode, int* handle) {
  int fd;
  do {
    fd = compat::OpenWithoutLinks(directory, name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kLink;
  // FIFOs, sockets and devices.
  return FileKind::kOther;
}

void Fill(const struct stat& from, FileStatus* status) {
  status->kind = KindOf(from.st_mode);
  status->owner = from.st_uid;
  status->group = from.st_gid;
  // Drops the file type bits but keeps set-user-ID, set-group-ID and sticky: 0104755 becomes
  // 04755.
  status->mode = from.st_mode & 07777;
  status->device = from.st_dev;
  status->inode = from.st_ino;
  status->links = from.st_nlink;
  status->size = from.st_size;
}

// SIGXFSZ ignored for one write, so that a size limit is the write's EFBIG.
class FileSizeSignalHeldOff {
 public:
  // The default action of SIGXFSZ ends the process, so it has to be ignored before the write
  // begins.
  FileSizeSignalHeldOff() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Remembered so that the destructor puts previous_ back only if it was really filled in.
    held_ = sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalHeldOff() {
    if (held_) sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalHeldOff(const FileSizeSignalHeldOff&) = delete;
  FileSizeSignalHeldOff& operator=(const FileSizeSignalHeldOff&) = delete;

 private:
  struct sigaction previous_ {};
  bool held_ = false;
};

// Calls call again while a signal cuts it short; 0 or its errno.
template <typename Call>
int Retrying(Call call) {
  // call must give 0 on success and set errno otherwise. There is no limit on the tries, so a
  // blocking call goes on waiting through signals.
  for (;;) {
    if (call() == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Empty, but it has to be a function: an ignored SIGALRM would not interrupt flock, and the
// default action would end the process.
void OnLockTimer(int) {}

// SIGALRM cuts a blocking lock short once timeout_ms have passed, and again
// every few milliseconds after that, in case the first came just before the
// lock call began. The signal's own action comes back at the end.
class LockTimer {
 public:
  // The action is set before the timer starts, so the first tick already finds OnLockTimer.
  // timeout_ms must be above 0, since a zero it_value would switch the timer off; Lock deals with
  // 0 and negative values before it comes here.
  explicit LockTimer(int timeout_ms) {
    struct sigaction cut {};
    cut.sa_handler = OnLockTimer;
    sigemptyset(&cut.sa_mask);
    cut.sa_flags = 0;  // no SA_RESTART: the lock call must return
    sigaction(SIGALRM, &cut, &previous_action_);
    itimerval timer{};
    timer.it_value = Interval(timeout_ms);
    timer.it_interval = Interval(kRepeatMs);
    setitimer(ITIMER_REAL, &timer, &previous_timer_);
  }
  // The reverse order: our timer stops before the old action returns, so none of its ticks reaches
  // that action. A timer that ran before goes on with the time it had left when the constructor
  // took over.
  ~LockTimer() {
    setitimer(ITIMER_REAL, &previous_timer_, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  LockTimer(const LockTimer&) = delete;
  LockTimer& operator=(const LockTimer&) = delete;

 private:
  static constexpr int kRepeatMs = 5;
  static timeval Interval(int ms) {
    // The microseconds must stay below a million, hence the split: 1234 ms is 1 s and 234000 us.
    return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
  }
  struct sigaction previous_action_ {};
  itimerval previous_timer_{};
};

}  // namespace

// A first try for reading, then, on EACCES alone, one for looking up only where the system has
// such a flag. A handle from the second try serves as the directory of later calls, but on Linux
// listing or syncing it gives EBADF.
int PosixFileSystem::OpenDirectory(int directory, const std::string& name, int* handle) {
  const int at = At(directory);
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int error = OpenRetrying(at, name, flags, 0, handle);
  // Passed through, not read: a directory the user may only search.
  if (error == EACCES && compat::kLookUpOnly != 0)
    error = OpenRetrying(at, name, compat::kLookUpOnly | O_DIRECTORY | O_CLOEXEC, 0, handle);
  return error;
}

int PosixFileSystem::CurrentDirectory(std::string* path) {
  std::string buffer(256, '\0');
  // ERANGE means the buffer is too small for the path and its closing NUL: a path of 300 bytes
  // fails at 256 and fits at 512. Other errors end the loop.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the string at the NUL that getcwd wrote, since the buffer is longer than the path.
  buffer.resize(buffer.find('\0'));
  *path = buffer;
  return 0;
}

int PosixFileSystem::Status(int directory, const std::string& name, FileStatus* status) {
  struct stat found {};
  if (fstatat(At(directory), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  Fill(found, status);
  return 0;
}

int PosixFileSystem::StatusOf(int handle, FileStatus* status) {
  struct stat found {};
  if (fstat(handle, &found) != 0) return errno;
  Fill(found, status);
  return 0;
}

int PosixFileSystem::MakeDirectory(int directory, const std::string& name) {
  return Result(mkdirat(At(directory), name.c_str(), 0700));
}

int PosixFileSystem::RemoveDirectory(int directory, const std::string& name) {
  return Result(unlinkat(At(directory), name.c_str(), AT_REMOVEDIR));
}

int PosixFileSystem::ReadLink(int directory, const std::string& name, std::string* target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlinkat(At(directory), name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return errno;
    // readlinkat cuts a long target without an error and adds no NUL, so a full buffer may hold
    // only part of it. A target of exactly 256 bytes is therefore read again with 512.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      *target = buffer;
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int PosixFileSystem::Open(int directory, const std::string& name, Access access, int* handle) {
  // O_NONBLOCK stays set on the handle, but reads and writes of a regular file take no notice of
  // it.
  return OpenRetrying(At(directory), name, OpenFlags(access) | O_NONBLOCK | O_CLOEXEC, 0, handle);
}

int PosixFileSystem::MayWrite(int directory, const std::string& name) {
  // AT_EACCESS asks for the effective user and group, as an open would; faccessat otherwise goes
  // by the real ones.
  return Result(faccessat(At(directory), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW));
}

int PosixFileSystem::Create(int directory, const std::string& name, std::uint32_t mode,
                            int* handle) {
  return OpenRetrying(At(directory), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      static_cast<mode_t>(mode), handle);
}

int PosixFileSystem::CreateUnique(int directory, const std::string& prefix, std::string* name,
                                  int* handle) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // Both ends are included. sizeof counts the closing NUL, so for 62 characters it is 63 and the
  // last index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  // Starts as EEXIST so that the loop runs at all. A name already taken leads to another try,
  // while success or a different error ends it; after 100 taken names the caller gets EEXIST.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string made = prefix;
    for (int i = 0; i < 6; ++i) made += kLetters[pick(random)];
    error = OpenRetrying(At(directory), made, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, handle);
    if (error == 0) *name = made;
  }
  return error;
}

// May give fewer bytes than asked for; 0 done with a result of 0 is the end of the file. pread
// leaves the handle's own position alone.
int PosixFileSystem::ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                            std::size_t* done) {
  ssize_t got;
  do {
    got = pread(handle, data, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  *done = static_cast<std::size_t>(got);
  return 0;
}

int PosixFileSystem::WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                             std::size_t* done) {
  // Lives until the method returns, so it covers the repeated tries too.
  const FileSizeSignalHeldOff held_off;
  ssize_t written;
  do {
    written = pwrite(handle, data, count, static_cast<off_t>(offset));
  } while (written < 0 && errno == EINTR);
  // errno is copied into the result before held_off's destructor makes its own system call.
  if (written < 0) return errno;
  *done = static_cast<std::size_t>(written);
  return 0;
}

int PosixFileSystem::Truncate(int handle, std::int64_t size) {
  return Result(ftruncate(handle, static_cast<off_t>(size)));
}

int PosixFileSystem::Sync(int handle) { return Result(compat::SyncToDisk(handle)); }

int PosixFileSystem::SetOwner(int handle, std::uint32_t owner, std::uint32_t group) {
  // fchown takes an id of -1 as "leave it as it is", and with 32-bit ids that is the same number
  // as kUnknownUser. A change of owner may also clear the set-user-ID and set-group-ID bits, so a
  // mode that has them must be set afterwards.
  return Result(fchown(handle, owner, group));
}

int PosixFileSystem::SetMode(int handle, std::uint32_t mode) {
  return Result(fchmod(handle, static_cast<mode_t>(mode)));
}

int PosixFileSystem::SetModeOf(int directory, const std::string& name, std::uint32_t mode) {
  return Result(fchmodat(At(directory), name.c_str(), static_cast<mode_t>(mode), 0));
}

int PosixFileSystem::AttributeNames(int handle, std::vector<std::string>* names) {
  names->clear();
  // A size of 0 only asks how much room the list needs; the second call fetches it. If the list
  // outgrew that room in between, the second call fails and its error is returned.
  const ssize_t size = compat::ListAttributes(handle, nullptr, 0);
  // A file system without attributes counts as a file that has none: success with an empty list.
  if (size < 0) return compat::NotSupported(errno) ? 0 : errno;
  std::string list(static_cast<std::size_t>(size), '\0');
  const ssize_t got = compat::ListAttributes(handle, list.data(), list.size());
  if (got < 0) return errno;
  list.resize(static_cast<std::size_t>(got));
  // Each name ends in a NUL, so "user.a\0user.b\0" gives two names and start then stands at the
  // end of the list.
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find('\0', start);
    names->push_back(list.substr(start, end - start));
    start = end == std::string::npos ? list.size() : end + 1;
  }
  return 0;
}

// Asks for the size first, as AttributeNames does, but here a lack of support is returned as an
// error. The value is raw bytes and may contain NULs, so its length comes from the call.
int PosixFileSystem::GetAttribute(int handle, const std::string& name, std::string* value) {
  const ssize_t size = compat::GetAttribute(handle, name.c_str(), nullptr, 0);
  if (size < 0) return errno;
  value->assign(static_cast<std::size_t>(size), '\0');
  const ssize_t got = compat::GetAttribute(handle, name.c_str(), value->data(), value->size());
  if (got < 0) return errno;
  value->resize(static_cast<std::size_t>(got));
  return 0;
}

int PosixFileSystem::SetAttribute(int handle, const std::string& name, const std::string& value) {
  return Result(compat::SetAttribute(handle, name.c_str(), value.data(), value.size()));
}

int PosixFileSystem::RemoveAttribute(int handle, const std::string& name) {
  return Result(compat::RemoveAttribute(handle, name.c_str()));
}

// Three ways to wait: 0 tries once without blocking, a negative time blocks for as long as it
// takes, and a positive one blocks with LockTimer running. The flock belongs to the open file, so
// a duplicate of the handle would share it.
int PosixFileSystem::Lock(int handle, int timeout_ms) {
  // A file system without locks says so as one or the other.
  const auto given = [](int error) { return compat::NotSupported(error) ? EOPNOTSUPP : error; };
  if (timeout_ms == 0)
    return given(Retrying([handle] { return flock(handle, LOCK_EX | LOCK_NB); }));
  if (timeout_ms < 0) return given(Retrying([handle] { return flock(handle, LOCK_EX); }));
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  const LockTimer timer(timeout_ms);
  for (;;) {
    if (flock(handle, LOCK_EX) == 0) return 0;
    if (errno != EINTR) return given(errno);
    // EINTR may come from some other signal, so the clock decides. With 200 ms, a signal at 50 ms
    // leads back into flock, while the timer's tick at 200 ms ends the wait.
    if (WaitClock::now() >= deadline) return EWOULDBLOCK;
  }
}

int PosixFileSystem::Close(int handle) {
  // No retry on EINTR: the descriptor is gone either way on Linux.
  return Result(close(handle));
}

int PosixFileSystem::Rename(int directory, const std::string& from, const std::string& to) {
  // A file already standing at the new name is replaced in one step, so others see either the old
  // one or the new one.
  return Result(renameat(At(directory), from.c_str(), At(directory), to.c_str()));
}

int PosixFileSystem::Remove(int directory, const std::string& name) {
  return Result(unlinkat(At(directory), name.c_str(), 0));
}

int PosixFileSystem::SyncDirectory(int directory) {
  int opened = -1;
  // AT_FDCWD is no real descriptor and cannot be synced, so the current directory is opened as "."
  // and closed again below.
  if (At(directory) == AT_FDCWD) {
    if (int error = OpenDirectory(directory, ".", &opened); error != 0) return error;
  }
  int error = Sync(opened >= 0 ? opened : directory);
  // EINVAL: a file system that cannot sync a directory; nothing more to do.
  if (error == EINVAL) error = 0;
  // Closes only what was opened here, and a failed close is reported only if the sync itself went
  // well.
  if (opened >= 0 && close(opened) != 0 && error == 0) error = errno;
  return error;
}

int PosixFileSystem::ListDirectory(int directory, std::vector<std::string>* names) {
  // On a copy, since closedir closes the descriptor it was given.
  int copy = -1;
  if (At(directory) == AT_FDCWD) {
    if (int error = OpenDirectory(directory, ".", &copy); error != 0) return error;
  } else {
    copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
  }
  // From here on the listing owns copy and closedir closes it. Only if fdopendir fails must it be
  // closed by hand, with errno saved first because close may change it.
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    const int error = errno;
    close(copy);
    return error;
  }
  // The copy shares its position with the original, which an earlier listing moved.
  rewinddir(listing);
  names->clear();
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(listing);
  return 0;
}

int PosixFileSystem::ChangeDirectory(int directory) {
  return At(directory) == AT_FDCWD ? 0 : Result(fchdir(directory));
}

int PosixFileSystem::GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) {
  users->clear();
  std::vector<char> buffer(65536);
  struct group entry {};
  struct group* found = nullptr;
  // found and its member names point into buffer, which must stay untouched until the loop over
  // them is done; that is why the user lookups have a buffer of their own. An entry too large for
  // 64 KiB comes back as ERANGE.
  if (int error = getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found); error != 0)
    return error;
  // A group that does not exist is no error to getgrgid_r: it gives 0 and a null result.
  if (found == nullptr) return ENOENT;
  const auto add = [users](std::uint32_t user) {
    // Keeps each number once, so several members without a user entry add up to a single
    // kUnknownUser.
    if (std::find(users->begin(), users->end(), user) == users->end()) users->push_back(user);
  };
  std::vector<char> user_buffer(16384);
  for (char** name = found->gr_mem; name != nullptr && *name != nullptr; ++name) {
    struct passwd member {};
    struct passwd* known = nullptr;
    getpwnam_r(*name, &member, user_buffer.data(), user_buffer.size(), &known);
    add(known != nullptr ? known->pw_uid : kUnknownUser);
  }
  // Whose primary group it is: no call asks for that but a walk of them all.
  setpwent();
  // getpwent reuses its storage, so the id is taken before the next step of the walk.
  while (const struct passwd* user = getpwent())
    if (user->pw_gid == group) add(user->pw_uid);
  endpwent();
  return 0;
}

std::string PosixFileSystem::RootDirectory() {
  const char* home = getenv("HOME");
  // An empty HOME counts as unset. Next comes the home in the user entry, and "/" if that gives
  // nothing either.
  if (home != nullptr && *home != '\0') return home;
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 where the system names no limit.
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0')
    return found->pw_dir;
  return "/";
}

// The effective user, since that is the one new files belong to.
std::uint32_t PosixFileSystem::UserId() { return geteuid(); }

std::uint32_t PosixFileSystem::CreationMask() {
  // The only way to read the mask is to set it; put it straight back.
  const mode_t mask = umask(0);
  // Up to this call the mask is 0 for the whole process, so nothing that makes files may be put
  // between the two.
  umask(mask);
  return mask;
}

int PosixFileSystem::ProcessId() { return getpid(); }

namespace {

// The first line of a small file of /proc; empty where there is none. Read
// with the system's calls: iostreams would double the program's size and
// slow every run's start.
std::string FirstLine(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  // Looks for a line end before each read, so it stops at the first block that has one. Without
  // one it reads to the end of the file, and the whole text is the line.
  for (ssize_t got;
       text.find('\n') == std::string::npos && (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text.substr(0, text.find('\n'));
}

// The words of text, as blanks and line ends part them.
std::vector<std::string> Words(const std::string& text) {
  constexpr const char* kBlanks = " \t\n\v\f\r";
  std::vector<std::string> words;
  for (std::size_t at = text.find_first_not_of(kBlanks); at != std::string::npos;
       at = text.find_first_not_of(kBlanks, at)) {
    const std::size_t end = text.find_first_of(kBlanks, at);
    // The last word may have no blank after it: end is npos, substr takes the rest, and the next
    // search from npos ends the loop.
    words.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    at = end;
  }
  return words;
}

}  // namespace

platform::RunName PosixFileSystem::ThisRun() {
  // Zeroed, and one byte held back from gethostname, so that a name cut short still ends in a NUL.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  char name_space[64] = {};
  // readlink adds no NUL, so the length it gives marks the end. Without this link the length is -1
  // and the namespace stays empty.
  const ssize_t length = readlink("/proc/self/ns/pid", name_space, sizeof name_space - 1);
  return {host, FirstLine("/proc/sys/kernel/random/boot_id"),
          length > 0 ? std::string(name_space, static_cast<std::size_t>(length)) : "", getpid(),
          ProcessStart(getpid())};
}

std::uint64_t PosixFileSystem::ProcessStart(int process) {
  if (process <= 0) return 0;
  const std::string stat = FirstLine("/proc/" + std::to_string(process) + "/stat");
  if (stat.empty()) {
    // No /proc here: the number alone, of a process that is there.
    struct stat proc {};
    // /proc is there, so the missing entry means the process is gone. The :: is needed because the
    // string stat above hides the function.
    if (::stat("/proc/self", &proc) == 0) return 0;
    // 1 stands for "running, start unknown", so that 0 can still mean that there is no such
    // process.
    return ProcessExists(process) ? 1 : 0;
  }
  // After the name in parentheses, which may hold anything: field 22 (the
  // 20th after it), or the last there is.
  const std::vector<std::string> fields = Words(stat.substr(stat.rfind(')') + 1));
  // The words begin with field 3, so field 22 is at index 19. The search for the last parenthesis
  // copes with a name that has one itself: "7 (a) b) S 1" leaves "S 1".
  if (fields.empty()) return 0;
  const std::string& field = fields.size() >= 20 ? fields[19] : fields.back();
  return std::strtoull(field.c_str(), nullptr, 10);
}

bool PosixFileSystem::LocksStayHere(int handle) { return compat::LocksStayOnThisMachine(handle); }

// Signal 0 sends nothing and only checks. The number must be above 0, because kill takes 0 and
// negative numbers as groups of processes.
bool PosixFileSystem::ProcessExists(int process) {
  // EPERM: it is there, only another user's.
  return process > 0 && (kill(process, 0) == 0 || errno == EPERM);
}

}  // namespace platform
