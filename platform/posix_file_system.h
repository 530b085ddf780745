// The data file's file system on POSIX: each method one system call (or the
// few that make one step whole), and the user's home directory standing for
// the root of the drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem final : public FileSystem {
 public:
  int Status(const std::string& path, FileStatus* status) override;
  int StatusOf(int handle, FileStatus* status) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int Open(const std::string& path, Access access, int* handle) override;
  int MayWrite(const std::string& path) override;
  int Create(const std::string& path, std::uint32_t mode, int* handle) override;
  // mkostemp(3).
  int CreateUnique(const std::string& prefix, std::string* path, int* handle) override;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override;
  // A file size limit gives EFBIG, not SIGXFSZ's end of the run.
  int WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
              std::size_t* done) override;
  int Truncate(int handle, std::int64_t size) override;
  int Sync(int handle) override;
  int SetOwner(int handle, std::uint32_t owner, std::uint32_t group) override;
  int SetMode(int handle, std::uint32_t mode) override;
  int AttributeNames(int handle, std::vector<std::string>* names) override;
  int GetAttribute(int handle, const std::string& name, std::string* value) override;
  int SetAttribute(int handle, const std::string& name, const std::string& value) override;
  // flock(2).
  int Lock(int handle, int timeout_ms) override;
  int Close(int handle) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDirectory(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int ChangeDirectory(const std::string& path) override;
  // $HOME, or the home directory of the user's passwd entry when HOME is unset
  // or empty; "/" when neither is known.
  std::string RootDirectory() override;
  std::uint32_t UserId() override;
  std::uint32_t CreationMask() override;
  int ProcessId() override;
  bool ProcessExists(int process) override;
};

}  // namespace platform
