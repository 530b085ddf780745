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
  // openat(2) with O_DIRECTORY and no link followed; O_PATH where the
  // directory may be searched but not read.
  int OpenDirectory(int directory, const std::string& name, int* handle) override;
  int CurrentDirectory(std::string* path) override;
  // fstatat(2) with AT_SYMLINK_NOFOLLOW.
  int Status(int directory, const std::string& name, FileStatus* status) override;
  int StatusOf(int handle, FileStatus* status) override;
  int ReadLink(int directory, const std::string& name, std::string* target) override;
  int MakeDirectory(int directory, const std::string& name) override;
  int RemoveDirectory(int directory, const std::string& name) override;
  // openat2(2) with RESOLVE_NO_SYMLINKS where the system has it, else
  // openat(2) with O_NOFOLLOW.
  int Open(int directory, const std::string& name, Access access, int* handle) override;
  int MayWrite(int directory, const std::string& name) override;
  int Create(int directory, const std::string& name, std::uint32_t mode, int* handle) override;
  // An exclusive create of a random name, tried again while the name is taken.
  int CreateUnique(int directory, const std::string& prefix, std::string* name,
                   int* handle) override;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override;
  // A file size limit gives EFBIG, not SIGXFSZ's end of the run.
  int WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
              std::size_t* done) override;
  int Truncate(int handle, std::int64_t size) override;
  int Sync(int handle) override;
  int SetOwner(int handle, std::uint32_t owner, std::uint32_t group) override;
  int SetMode(int handle, std::uint32_t mode) override;
  int SetModeOf(int directory, const std::string& name, std::uint32_t mode) override;
  int AttributeNames(int handle, std::vector<std::string>* names) override;
  int GetAttribute(int handle, const std::string& name, std::string* value) override;
  int SetAttribute(int handle, const std::string& name, const std::string& value) override;
  int RemoveAttribute(int handle, const std::string& name) override;
  // flock(2), cut short by a timer; ENOTSUP is given as EOPNOTSUPP, which
  // Linux does not tell apart.
  int Lock(int handle, int timeout_ms) override;
  int Close(int handle) override;
  // renameat(2) within the directory.
  int Rename(int directory, const std::string& from, const std::string& to) override;
  int Remove(int directory, const std::string& name) override;
  // fsync(2) of the directory's descriptor.
  int SyncDirectory(int directory) override;
  // fdopendir(3) on a copy of the descriptor.
  int ListDirectory(int directory, std::vector<std::string>* names) override;
  // fchdir(2).
  int ChangeDirectory(int directory) override;
  // getgrgid_r(3), and a walk of the user entries for the primary group.
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override;
  // $HOME, or the home directory of the user's passwd entry when HOME is unset
  // or empty; "/" when neither is known.
  std::string RootDirectory() override;
  std::uint32_t UserId() override;
  std::uint32_t CreationMask() override;
  int ProcessId() override;
  bool ProcessExists(int process) override;
  // The host name, /proc's boot id and pid namespace, and the start time in
  // /proc/<pid>/stat; where there is no /proc, the process number alone.
  platform::RunName ThisRun() override;
  std::uint64_t ProcessStart(int process) override;
  // fstatfs: FUSE, or NFS whose mount options in /proc/self/mountinfo say
  // nolock or local_lock.
  bool LocksStayHere(int handle) override;
};

}  // namespace platform
