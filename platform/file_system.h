// The file system as the data file needs it. Every call reports failure as
// an errno value so that one table in store/ can map it to a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class Access { kReadWrite, kWriteOnly, kReadOnly };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file (create: makes it empty when absent). Gives a
  // handle >= 0, or -1 with *error set.
  virtual int Open(const std::string& path, Access access, bool create, int* error) = 0;
  // Size in bytes, or -1 with *error set.
  virtual std::int64_t Size(int handle, int* error) = 0;
  // Reads or writes at a 0-based offset; gives the byte count, or -1 with *error set.
  virtual std::int64_t ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                              int* error) = 0;
  virtual std::int64_t WriteAt(int handle, std::int64_t offset, const char* data,
                               std::size_t count, int* error) = 0;
  // 0, or the errno of a failed close (a delayed write error).
  virtual int Close(int handle) = 0;
  // 0 or errno.
  virtual int Remove(const std::string& path) = 0;
  virtual int ChangeDirectory(const std::string& path) = 0;
  // Writes a whole new file beside path, flushes it, keeps path's permissions
  // and renames it over path. 0 or errno; on failure path is untouched.
  virtual int ReplaceWhole(const std::string& path, const std::string& content) = 0;
  // The directory that stands for the root of the current drive: the user's home.
  virtual std::string RootDirectory() = 0;
};

}  // namespace platform
