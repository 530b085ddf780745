#include "platform/posix_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

int OpenFlags(Access access) {
  switch (access) {
    case Access::kReadWrite:
      return O_RDWR;
    case Access::kWriteOnly:
      return O_WRONLY;
    case Access::kReadOnly:
      return O_RDONLY;
  }
  return O_RDWR;
}

// Writes all of content at the descriptor's position; 0 or errno. A write
// that makes no progress counts as a full disk.
int WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t written = write(fd, content.data() + done, content.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

mode_t CurrentUmask() {
  // The only way to read the mask is to set it; put it straight back.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A file of another user than the caller or root could have been planted.
bool Trusted(const struct stat& status) { return status.st_uid == geteuid() || status.st_uid == 0; }

// 0 for a regular file of the caller or root, else why Open refuses it.
int Refusal(const struct stat& status) {
  if (!Trusted(status)) return EACCES;
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
}

// The same for what a descriptor was opened on.
int RefusalOfOpened(int fd, struct stat* status) {
  return fstat(fd, status) == 0 ? Refusal(*status) : errno;
}

// What path names now, before anything is opened: the name, and the file a
// link leads to.
int RefusalBeforeOpening(const std::string& path) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) return errno;
  if (!S_ISLNK(entry.st_mode)) return Refusal(entry);
  if (!Trusted(entry)) return EACCES;
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return errno == ENOENT ? ELOOP : errno;
  return Refusal(target);
}

// The file that path names, links followed; path itself when nothing is
// there. A link that leads nowhere is ELOOP, so nothing is made through it;
// another user's link is EACCES, as Open refuses it.
int Resolve(const std::string& path, std::string* file) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) {
    if (errno != ENOENT) return errno;
    *file = path;
    return 0;
  }
  if (!S_ISLNK(entry.st_mode)) {
    *file = path;
    return 0;
  }
  if (!Trusted(entry)) return EACCES;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno == ENOENT ? ELOOP : errno;
  *file = resolved;
  free(resolved);
  return 0;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomLength = 6;  // mkstemp's XXXXXX

// "<name>.tmp-" and six letters or digits, as mkstemp makes them.
bool IsTemporaryOf(std::string_view candidate, const std::string& name) {
  const std::size_t stem = name.size() + kTemporaryMark.size();
  if (candidate.size() != stem + kRandomLength || !candidate.starts_with(name) ||
      candidate.substr(name.size(), kTemporaryMark.size()) != kTemporaryMark)
    return false;
  return std::all_of(candidate.begin() + static_cast<long>(stem), candidate.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Under the lock no live run has a temporary file beside the data file, so
// every one there was left by a run that died. Best effort: one that cannot
// be removed stays.
void RemoveDeadTemporaries(const std::string& file) {
  DIR* directory = opendir(DirectoryOf(file).c_str());
  if (directory == nullptr) return;
  const std::string name = NameOf(file);
  while (const dirent* entry = readdir(directory)) {
    if (!IsTemporaryOf(entry->d_name, name)) continue;
    struct stat status {};
    if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      unlinkat(dirfd(directory), entry->d_name, 0);
  }
  closedir(directory);
}

// The old file's status, when it may be opened for writing as a write in
// place would open it; ENOENT when there is none yet.
int WritableOldFile(const std::string& file, struct stat* status) {
  if (lstat(file.c_str(), status) != 0) return errno;
  if (int error = Refusal(*status); error != 0) return error;
  int fd;
  do {
    fd = open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int error = RefusalOfOpened(fd, status);
  close(fd);
  return error;
}

// Gives the new file the old one's owner, then its mode (a change of owner
// may clear set-id bits); a new data file gets what a plain create would.
int TakeOverOwnerAndMode(int fd, const struct stat* old) {
  if (old == nullptr) return fchmod(fd, 0666 & ~CurrentUmask()) == 0 ? 0 : errno;
  struct stat made {};
  if (fstat(fd, &made) != 0) return errno;
  if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
      fchown(fd, old->st_uid, old->st_gid) != 0)
    return errno;
  return fchmod(fd, old->st_mode & 07777) == 0 ? 0 : errno;
}

// Makes a rename in the directory durable; 0 or errno.
int SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  // EINVAL: a file system that cannot sync a directory; nothing more to do.
  if (fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

int PosixFileSystem::Open(const std::string& path, Access access, bool create, int* handle) {
  int flags = OpenFlags(access) | O_CLOEXEC;
  if (create) {
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  } else {
    if (int error = RefusalBeforeOpening(path); error != 0) return error;
    // Never waits, should a FIFO have taken the file's place since.
    flags |= O_NONBLOCK;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // What was opened, checked again: the name may lead elsewhere by now.
  struct stat status {};
  if (int error = RefusalOfOpened(fd, &status); error != 0) {
    close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int PosixFileSystem::Size(int handle, std::int64_t* size) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return errno;
  *size = static_cast<std::int64_t>(status.st_size);
  return 0;
}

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

int PosixFileSystem::Close(int handle) {
  // No retry on EINTR: the descriptor is gone either way on Linux.
  return close(handle) == 0 ? 0 : errno;
}

int PosixFileSystem::Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::ChangeDirectory(const std::string& path) {
  return chdir(path.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Lock(const std::string& path, int* handle) {
  std::string file;
  if (int error = Resolve(path, &file); error != 0) return error;
  int fd = open(DirectoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system without such locks (NFS takes an exclusive one only on
    // a file open for writing): the write is still whole, only unguarded.
    if (errno == EBADF || errno == ENOLCK || errno == EOPNOTSUPP) break;
    const int error = errno;
    close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int PosixFileSystem::ReplaceWhole(const std::string& path, const std::string& content) {
  std::string file;
  if (int error = Resolve(path, &file); error != 0) return error;
  RemoveDeadTemporaries(file);
  struct stat old {};
  const int old_error = WritableOldFile(file, &old);
  if (old_error != 0 && old_error != ENOENT) return old_error;

  std::string pattern = file + std::string(kTemporaryMark) + std::string(kRandomLength, 'X');
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;

  int error = WriteAll(fd, content);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error == 0) error = TakeOverOwnerAndMode(fd, old_error == 0 ? &old : nullptr);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(pattern.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(pattern.c_str());
    return error;
  }
  // The new content is in place; a failed sync still means it may not
  // survive a crash, so it is reported.
  return SyncDirectory(DirectoryOf(file));
}

std::string PosixFileSystem::RootDirectory() {
  const char* home = getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0')
    return found->pw_dir;
  return "/";
}

}  // namespace platform
