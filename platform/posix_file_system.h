// The data file's file system on POSIX: plain open(2), pread and pwrite, with
// the user's home directory standing for the root of the drive.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem final : public FileSystem {
 public:
  // A directory is refused with EISDIR in every access mode; an absent file
  // is ENOENT even when no descriptor is left.
  int Open(const std::string& path, Access access, bool create, int* handle) override;
  int Size(int handle, std::int64_t* size) override;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override;
  int WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
              std::size_t* done) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  int ChangeDirectory(const std::string& path) override;
  // Through "<name>.tmp-XXXXXX" in the same directory, synced before and after
  // the rename.
  int ReplaceWhole(const std::string& path, const std::string& content) override;
  // $HOME, or the home directory of the user's passwd entry when HOME is unset
  // or empty; "/" when neither is known.
  std::string RootDirectory() override;
};

}  // namespace platform
