// The corners where Unix systems differ, in one place: each call below is
// the plain POSIX one where the system has nothing better, and the system's
// own where it does (CMake's checks in platform/CMakeLists.txt say which).
// Only platform/ includes this.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "platform/compat_config.h"
#if PELMO_HAVE_OPENAT2
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif
#if PELMO_HAVE_PIDFD_OPEN
#include <sys/syscall.h>
#endif
#if PELMO_HAVE_SCHED_AFFINITY
#include <sched.h>
#endif
#if PELMO_HAVE_LINUX_XATTR
#include <sys/xattr.h>
#endif
#if PELMO_HAVE_XLOCALE_H
#include <xlocale.h>  // newlocale and nl_langinfo_l on macOS
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include <cstring>
#include <string>

static_assert(sizeof(time_t) >= 8, "a 32-bit time_t ends in 2038: build with _TIME_BITS=64");
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

#if !PELMO_HAVE_ENVIRON_DECLARED
extern "C" char** environ;
#endif

namespace platform::compat {
// Each file that includes this gets its own copy, so that a test can build
// the plain POSIX way beside the system's own.
namespace {

// One more than the highest signal number. FreeBSD's NSIG stops at 32 and
// leaves out its real-time signals.
#if defined(_SIG_MAXSIG)
inline constexpr int kSignalLimit = _SIG_MAXSIG + 1;
#elif defined(_NSIG)
inline constexpr int kSignalLimit = _NSIG;
#else
inline constexpr int kSignalLimit = NSIG;
#endif

// Whether a signal's default action ends the process (with a core or
// without). The BSDs and macOS ignore SIGIO (Linux's SIGPOLL, which ends),
// SIGINFO and SIGPWR by default, and FreeBSD its SIGTHR and SIGLIBRT.
inline bool EndsProcessByDefault(int signal_number) {
  switch (signal_number) {
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
    case SIGIO:
#if defined(SIGINFO)
    case SIGINFO:
#endif
#if defined(SIGPWR)
    case SIGPWR:
#endif
#if defined(SIGTHR)
    case SIGTHR:
#endif
#if defined(SIGLIBRT)
    case SIGLIBRT:
#endif
#endif
      return false;
    default:
      return true;
  }
}

// The refusal of a call the file system or the object does not support:
// macOS and the BSDs tell ENOTSUP and EOPNOTSUPP apart, Linux does not.
inline bool NotSupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

inline bool SetCloseOnExec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

// A pipe closed on exec; extra_flags may add O_NONBLOCK.
inline int OpenPipe(int fds[2], int extra_flags = 0) {
#if PELMO_HAVE_PIPE2
  return pipe2(fds, O_CLOEXEC | extra_flags);
#else
  if (pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    const int flags = fcntl(fds[i], F_GETFL);
    if (!SetCloseOnExec(fds[i]) || flags < 0 || fcntl(fds[i], F_SETFL, flags | extra_flags) != 0) {
      close(fds[0]);
      close(fds[1]);
      return -1;
    }
  }
  return 0;
#endif
}

// A Unix stream socket closed on exec. Where send() has no MSG_NOSIGNAL
// (macOS), the socket itself is told not to raise SIGPIPE.
inline int OpenUnixStreamSocket() {
#if PELMO_HAVE_SOCK_CLOEXEC
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && !SetCloseOnExec(fd)) {
    close(fd);
    return -1;
  }
#endif
#if !PELMO_HAVE_MSG_NOSIGNAL && PELMO_HAVE_SO_NOSIGPIPE
  const int on = 1;
  if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) {
    close(fd);
    return -1;
  }
#endif
  return fd;
}

// send() that gives EPIPE instead of raising SIGPIPE once the peer has gone,
// on a socket from OpenUnixStreamSocket.
inline ssize_t SendWithoutSignal(int fd, const void* bytes, size_t size) {
#if PELMO_HAVE_MSG_NOSIGNAL
  return send(fd, bytes, size, MSG_NOSIGNAL);
#else
  return send(fd, bytes, size, 0);
#endif
}

// poll() for input, as select() does it: macOS's poll() cannot watch a
// terminal. Only POLLIN is asked for and given.
inline int SelectForInput(pollfd* fds, nfds_t count, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  int highest = -1;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0) continue;
    if (fds[i].fd >= FD_SETSIZE) {
      errno = EINVAL;
      return -1;
    }
    FD_SET(fds[i].fd, &readable);
    if (fds[i].fd > highest) highest = fds[i].fd;
  }
  timeval limit{timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
  const int ready =
      select(highest + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
  if (ready <= 0) return ready;
  for (nfds_t i = 0; i < count; ++i)
    if (fds[i].fd >= 0 && FD_ISSET(fds[i].fd, &readable)) fds[i].revents = POLLIN;
  return ready;
}

// Waits for input on descriptors as poll() does (POLLIN only). Where poll()
// is known not to watch a terminal, select() does it; elsewhere a poll()
// that calls an open descriptor invalid (POLLNVAL) is done again by select().
inline int PollForInput(pollfd* fds, nfds_t count, int timeout_ms) {
#if PELMO_POLL_WATCHES_TERMINALS
  const int ready = poll(fds, count, timeout_ms);
  if (ready <= 0) return ready;
  for (nfds_t i = 0; i < count; ++i)
    if ((fds[i].revents & POLLNVAL) != 0 && fcntl(fds[i].fd, F_GETFD) != -1)
      return SelectForInput(fds, count, timeout_ms);
  return ready;
#else
  return SelectForInput(fds, count, timeout_ms);
#endif
}

// mkstemp's file, closed on exec.
inline int MakeTemporaryFile(char* pattern) {
#if PELMO_HAVE_MKOSTEMP
  return mkostemp(pattern, O_CLOEXEC);
#else
  const int fd = mkstemp(pattern);
  if (fd >= 0) SetCloseOnExec(fd);
  return fd;
#endif
}

// A file's extended attributes (ACLs among them), by descriptor. Where the
// calls differ from Linux's (macOS, the BSDs' extattr), a file keeps none
// that would be copied.
inline ssize_t ListAttributes(int fd, char* names, size_t size) {
#if PELMO_HAVE_LINUX_XATTR
  return flistxattr(fd, names, size);
#else
  (void)fd, (void)names, (void)size;
  errno = ENOTSUP;
  return -1;
#endif
}

inline ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) {
#if PELMO_HAVE_LINUX_XATTR
  return fgetxattr(fd, name, value, size);
#else
  (void)fd, (void)name, (void)value, (void)size;
  errno = ENOTSUP;
  return -1;
#endif
}

inline int SetAttribute(int fd, const char* name, const void* value, size_t size) {
#if PELMO_HAVE_LINUX_XATTR
  return fsetxattr(fd, name, value, size, 0);
#else
  (void)fd, (void)name, (void)value, (void)size;
  errno = ENOTSUP;
  return -1;
#endif
}

inline int RemoveAttribute(int fd, const char* name) {
#if PELMO_HAVE_LINUX_XATTR
  return fremovexattr(fd, name);
#else
  (void)fd, (void)name;
  errno = ENOTSUP;
  return -1;
#endif
}

// openat(2) of a name in a directory that never follows a link: where the
// system has openat2, nowhere in the name; else O_NOFOLLOW for its last
// part, the only one a name of one entry has. Also where a kernel older
// than the headers says ENOSYS.
inline int OpenWithoutLinks(int directory, const char* name, int flags, mode_t mode) {
#if PELMO_HAVE_OPENAT2
  open_how how{};
  how.flags = static_cast<unsigned>(flags | O_NOFOLLOW);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, directory, name, &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
#endif
  return openat(directory, name, flags | O_NOFOLLOW, mode);
}

// A descriptor that poll() finds readable once child pid has exited (Linux's
// pidfd), or -1 where the system has none: the caller waits in pauses then.
inline int OpenProcessFd(pid_t pid) {
#if PELMO_HAVE_PIDFD_OPEN
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// The processors this process may run on, a way to keep it on the one it
// runs on now and one to move it off that one (Linux); elsewhere there is
// nothing to keep, move or put back.
#if PELMO_HAVE_SCHED_AFFINITY
using ProcessorSet = cpu_set_t;

// False, with nothing changed, where it could not be done.
inline bool KeepOnThisProcessor(ProcessorSet* before) {
  if (sched_getaffinity(0, sizeof *before, before) != 0) return false;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE) return false;
  cpu_set_t only_here;
  CPU_ZERO(&only_here);
  CPU_SET(here, &only_here);
  return sched_setaffinity(0, sizeof only_here, &only_here) == 0;
}

// pid 0 is this process.
inline void SetProcessors(pid_t pid, const ProcessorSet& processors) {
  sched_setaffinity(pid, sizeof processors, &processors);
}

// This process moved at once to another of the processors, where there is
// another; it stays kept off this one until its processors are set again.
inline void MoveOffThisProcessor(const ProcessorSet& processors) {
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE) return;
  cpu_set_t elsewhere = processors;
  CPU_CLR(here, &elsewhere);
  if (CPU_COUNT(&elsewhere) > 0) sched_setaffinity(0, sizeof elsewhere, &elsewhere);
}
#else
struct ProcessorSet {};
inline bool KeepOnThisProcessor(ProcessorSet*) { return false; }
inline void SetProcessors(pid_t, const ProcessorSet&) {}
inline void MoveOffThisProcessor(const ProcessorSet&) {}
#endif

// A directory opened only to look names up in, where reading it is not
// allowed: Linux's O_PATH. Elsewhere 0, and such a directory is refused.
#if PELMO_HAVE_O_PATH
inline constexpr int kLookUpOnly = O_PATH;
#else
inline constexpr int kLookUpOnly = 0;
#endif

inline char** ProcessEnvironment() { return environ; }

// A spawn action that closes every descriptor from lowest up in the child;
// false where the system has none.
inline bool AddCloseFrom(posix_spawn_file_actions_t* actions, int lowest) {
#if PELMO_HAVE_SPAWN_CLOSEFROM
  return posix_spawn_file_actions_addclosefrom_np(actions, lowest) == 0;
#else
  (void)actions, (void)lowest;
  return false;
#endif
}

// Whether the file system of fd keeps its locks on this machine: FUSE (sshfs
// among them), and NFS mounted with nolock or local_lock, whose server never
// hears of a lock. Linux tells by the file system's magic and the mount's
// options; the BSDs and macOS by the file system's name.
inline bool LocksStayOnThisMachine(int fd) {
#if defined(__linux__)
  constexpr long kFuse = 0x65735546;
  constexpr long kNfs = 0x6969;
  struct statfs about {};
  if (fstatfs(fd, &about) != 0) return false;
  if (static_cast<long>(about.f_type) == kFuse) return true;
  if (static_cast<long>(about.f_type) != kNfs) return false;
  struct stat file {};
  if (fstat(fd, &file) != 0) return false;
  // The mount of the file's device: its options say who holds the locks.
  // Read with the system's calls: iostreams would double the program's size
  // and slow every run's start.
  const std::string device =
      std::to_string(major(file.st_dev)) + ":" + std::to_string(minor(file.st_dev));
  const int mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (mounts < 0) return false;
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(mounts, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(mounts);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The third field: the device's major:minor.
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) continue;
    const size_t third = line.find(' ', second + 1);
    if (line.substr(second + 1, third == std::string::npos ? third : third - second - 1) != device)
      continue;
    return line.find("nolock") != std::string::npos ||
           line.find("local_lock=all") != std::string::npos ||
           line.find("local_lock=flock") != std::string::npos;
  }
  return false;
#else
  struct statfs about {};
  if (fstatfs(fd, &about) != 0) return false;
  return std::strstr(about.f_fstypename, "fuse") != nullptr;
#endif
}

// Data and size on the disk itself. macOS's fsync only reaches the drive's
// cache; F_FULLFSYNC goes through it, where the file system supports it.
inline int SyncToDisk(int fd) {
#if PELMO_HAVE_F_FULLFSYNC
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return fsync(fd);
}

}  // namespace
}  // namespace platform::compat
