// The immutable attribute on a file for one scope: it refuses writing,
// renaming over and deleting even to root, which the permission bits do not.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include <string>

namespace testing_support {

class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : path_(path) { made_ = SetImmutable(true); }
  ~ImmutableFile() {
    if (made_) SetImmutable(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  // False on a file system without the attribute, or without the right to set it.
  bool made() const { return made_; }

 private:
  bool SetImmutable(bool on) {
#if defined(FS_IOC_SETFLAGS)
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
#else
    // Elsewhere the tests that need it skip themselves.
    (void)on;
    return false;
#endif
  }

  std::string path_;
  bool made_ = false;
};

}  // namespace testing_support
