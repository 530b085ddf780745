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

  // Opens an existing regular file, following links. Refused before it is
  // opened: a file, or a link to one, of another user than the caller or
  // root (EACCES); a directory (EISDIR); any other file that is not a regular
  // one, a FIFO or a device (ENXIO); a link that leads nowhere (ELOOP).
  // create: makes the file empty, exclusively and never through a link
  // (EEXIST when anything stands in its place).
  virtual int Open(const std::string& path, Access access, bool create, int* handle) = 0;
  // The size in bytes.
  virtual int Size(int handle, std::int64_t* size) = 0;
  // Reads at a 0-based offset; *done is the byte count. Files are written
  // only whole, through ReplaceWhole.
  virtual int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                     std::size_t* done) = 0;
  virtual int Close(int handle) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int ChangeDirectory(const std::string& path) = 0;
  // Waits for the exclusive lock that every writer of path takes: a lock of
  // the directory that holds path's file, links followed, so that it outlives
  // the rename of ReplaceWhole. Close(handle) releases it.
  virtual int Lock(const std::string& path, int* handle) = 0;
  // Puts content in the place of path's file, links followed so that a link
  // stays a link: a new file beside it, flushed, given the old file's owner
  // and mode, renamed over it, the rename flushed. A file that may not be
  // opened for writing is refused; on any failure path is untouched and the
  // new file gone. Call it under Lock: temporary files of runs that died are
  // removed first.
  virtual int ReplaceWhole(const std::string& path, const std::string& content) = 0;
  // The directory that stands for the root of the current drive: the user's home.
  virtual std::string RootDirectory() = 0;
};

}  // namespace platform
