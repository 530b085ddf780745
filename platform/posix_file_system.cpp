#include "platform/posix_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

// The old file's permission bits, or those a new file would get.
mode_t ModeFor(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) return status.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
  int flags = OpenFlags(access) | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    // With no descriptor left the system says so before it looks for the
    // file; an absent file is still reported as absent, so that only the
    // open that creates it runs out of descriptors.
    struct stat status {};
    if (!create && (error == EMFILE || error == ENFILE) && stat(path.c_str(), &status) != 0 &&
        errno == ENOENT)
      return ENOENT;
    return error;
  }
  // Read-only opens of a directory succeed; the data file is never one.
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(fd);
    return EISDIR;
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

int PosixFileSystem::WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                             std::size_t* done) {
  ssize_t written;
  do {
    written = pwrite(handle, data, count, static_cast<off_t>(offset));
  } while (written < 0 && errno == EINTR);
  if (written < 0) return errno;
  *done = static_cast<std::size_t>(written);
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

int PosixFileSystem::ReplaceWhole(const std::string& path, const std::string& content) {
  std::string pattern_text = path + ".tmp-XXXXXX";
  std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
  pattern.push_back('\0');
  int fd = mkstemp(pattern.data());
  if (fd < 0) return errno;
  const std::string temp_path = pattern.data();

  int error = WriteAll(fd, content);
  if (error == 0 && fsync(fd) != 0) error = errno;
  // mkstemp makes the file 0600; the data file keeps its own bits.
  if (error == 0 && fchmod(fd, ModeFor(path)) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp_path.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp_path.c_str());
    return error;
  }
  // The new content is in place; a failed sync still means it may not
  // survive a crash, so it is reported.
  return SyncDirectory(DirectoryOf(path));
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
