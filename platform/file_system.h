// The file system as the data file needs it, one system call per method, so
// that store/ writes its whole sequence and a test double sees every step.
// Every call but the last few gives 0, or the errno of its failure so that
// one table in store/ can map it to a message; a call with a result gives it
// through its last argument. Which files may be used is store/'s decision:
// this layer only reports what a name is, who owns it and who is in a group.
//
// Names are looked up in a directory handle that OpenDirectory gave (or
// kCurrentDirectory), never by a path from the root again, so that a
// directory checked once is the one every later call works in: another user
// who swaps a directory of the path afterwards changes nothing. A name is
// one entry of its directory, no slash in it; "." is the directory itself,
// and OpenDirectory also takes "/" for the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class Access { kReadWrite, kWriteOnly, kReadOnly };

enum class FileKind { kRegular, kDirectory, kLink, kOther };

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits, 07777
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  std::int64_t size = 0;
};

// Stands for the current directory wherever a directory handle is asked for.
inline constexpr int kCurrentDirectory = -100;
// A run as a lock it holds names it: a process number means nothing on
// another machine, after a reboot or in another pid namespace, and may be
// another process's once the run is gone.
struct RunName {
  std::string host;
  std::string boot;        // the boot's id, empty where the system has none
  std::string namespace_;  // the pid namespace, empty where the system has none
  int process = 0;
  std::uint64_t start = 0;  // when the process started, in the system's ticks
};

// A member of a group that has no user entry.
inline constexpr std::uint32_t kUnknownUser = 0xFFFFFFFF;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens the directory name in directory, to look names up in, list and
  // sync; closed by Close. Never through a link: a link, or anything else
  // but a directory, is ENOTDIR (or ELOOP, as some systems say of a link).
  virtual int OpenDirectory(int directory, const std::string& name, int* handle) = 0;
  // The path of the current directory, as the system knows it.
  virtual int CurrentDirectory(std::string* path) = 0;

  // What the name itself is; a link is not followed.
  virtual int Status(int directory, const std::string& name, FileStatus* status) = 0;
  virtual int StatusOf(int handle, FileStatus* status) = 0;
  // Where a link points, as written in it.
  virtual int ReadLink(int directory, const std::string& name, std::string* target) = 0;
  // Makes the directory name, owner only, in one step that the file
  // system's server decides (EEXIST when anything stands there), as an
  // exclusive create or a link through sshfs is not; and removes an empty one.
  virtual int MakeDirectory(int directory, const std::string& name) = 0;
  virtual int RemoveDirectory(int directory, const std::string& name) = 0;

  // Opens an existing file; a link is ELOOP, and the open never waits (a
  // FIFO that took a file's place).
  virtual int Open(int directory, const std::string& name, Access access, int* handle) = 0;
  // Whether the user may write the file, asked without opening it: EACCES,
  // EROFS, or EPERM for an immutable file.
  virtual int MayWrite(int directory, const std::string& name) = 0;
  // Makes the file, read-write, exclusively and never through a link (EEXIST
  // when anything stands there); mode before the creation mask.
  virtual int Create(int directory, const std::string& name, std::uint32_t mode, int* handle) = 0;
  // Makes a new file named prefix and six letters or digits, read-write and
  // open to its owner only; *name is the name made.
  virtual int CreateUnique(int directory, const std::string& prefix, std::string* name,
                           int* handle) = 0;

  virtual int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                     std::size_t* done) = 0;
  // *done below count is a short write; the caller goes on from there.
  virtual int WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                      std::size_t* done) = 0;
  virtual int Truncate(int handle, std::int64_t size) = 0;
  // Until it returns 0, what was written may be lost in a crash.
  virtual int Sync(int handle) = 0;
  virtual int SetOwner(int handle, std::uint32_t owner, std::uint32_t group) = 0;
  virtual int SetMode(int handle, std::uint32_t mode) = 0;
  // The same, by name: a FUSE server may know an open file by no name once
  // another process removed it (sshfs then crashes on a change by handle).
  virtual int SetModeOf(int directory, const std::string& name, std::uint32_t mode) = 0;
  // Extended attributes, an access control list among them.
  virtual int AttributeNames(int handle, std::vector<std::string>* names) = 0;
  virtual int GetAttribute(int handle, const std::string& name, std::string* value) = 0;
  virtual int SetAttribute(int handle, const std::string& name, const std::string& value) = 0;
  virtual int RemoveAttribute(int handle, const std::string& name) = 0;
  // An exclusive lock of the open file, given up by its Close. A lock that
  // another holds is waited for in the system's lock call, at most
  // timeout_ms (0: not at all; negative: for as long as it takes), and is
  // EWOULDBLOCK once that time is up.
  virtual int Lock(int handle, int timeout_ms) = 0;
  virtual int Close(int handle) = 0;

  // Until SyncDirectory of the directory returns 0, a create, rename or
  // remove in it may be undone by a crash.
  virtual int Rename(int directory, const std::string& from, const std::string& to) = 0;
  virtual int Remove(int directory, const std::string& name) = 0;
  virtual int SyncDirectory(int directory) = 0;
  virtual int ListDirectory(int directory, std::vector<std::string>* names) = 0;
  virtual int ChangeDirectory(int directory) = 0;

  // The users in a group: those whose primary group it is and those it
  // lists, each once.
  virtual int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) = 0;

  // The path of the directory that stands for the root of the current
  // drive: the user's home.
  virtual std::string RootDirectory() = 0;
  // The user files are made for, and whose files are trusted.
  virtual std::uint32_t UserId() = 0;
  // The permission bits a plain create leaves out.
  virtual std::uint32_t CreationMask() = 0;
  virtual int ProcessId() = 0;
  virtual bool ProcessExists(int process) = 0;
  // This run's name, for a lock file that stands for a lock.
  virtual RunName ThisRun() = 0;
  // When a process of this machine, boot and namespace started; 0 when
  // there is none.
  virtual std::uint64_t ProcessStart(int process) = 0;
  // Whether a lock of the open file holds on this machine only: a file
  // system whose server never sees its locks (FUSE, as sshfs; NFS mounted
  // without a lock manager).
  virtual bool LocksStayHere(int handle) = 0;
};

}  // namespace platform
