// The file system as the data file needs it. Every call but RootDirectory
// gives 0, or the errno of its failure so that one table in store/ can map it
// to a message; a call with a result gives it through its last argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class Access { kReadWrite, kWriteOnly, kReadOnly };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file (create: makes it empty when absent).
  virtual int Open(const std::string& path, Access access, bool create, int* handle) = 0;
  // The size in bytes.
  virtual int Size(int handle, std::int64_t* size) = 0;
  // Reads or writes at a 0-based offset; *done is the byte count.
  virtual int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                     std::size_t* done) = 0;
  virtual int WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                      std::size_t* done) = 0;
  // A failed close may bring a delayed write error.
  virtual int Close(int handle) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int ChangeDirectory(const std::string& path) = 0;
  // Writes a whole new file beside path, flushes it, keeps path's permissions
  // and renames it over path; on failure path is untouched.
  virtual int ReplaceWhole(const std::string& path, const std::string& content) = 0;
  // The directory that stands for the root of the current drive: the user's home.
  virtual std::string RootDirectory() = 0;
};

}  // namespace platform
