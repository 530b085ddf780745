// The data file's file system on POSIX: plain open(2) and pread, whole files
// written through a rename, and the user's home directory standing for the
// root of the drive.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem final : public FileSystem {
 public:
  // The file and a link to it are looked at before the open, so a FIFO or a
  // device is never opened and an absent file is ENOENT even when no
  // descriptor is left.
  int Open(const std::string& path, Access access, bool create, int* handle) override;
  int Size(int handle, std::int64_t* size) override;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  int ChangeDirectory(const std::string& path) override;
  // flock(2) of the directory: a lock on the file itself would stay with the
  // old inode after the rename, and a lock file would be one more file.
  int Lock(const std::string& path, int* handle) override;
  // Through "<name>.tmp-XXXXXX" beside the file, made exclusively; any such
  // name there under the lock is a dead run's and is removed first.
  int ReplaceWhole(const std::string& path, const std::string& content) override;
  // $HOME, or the home directory of the user's passwd entry when HOME is unset
  // or empty; "/" when neither is known.
  std::string RootDirectory() override;
};

}  // namespace platform
