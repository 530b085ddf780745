// A file system in memory that knows, for every file and directory, what is
// durable and what only sits in the cache, and can be stopped at any call as
// by a power loss. It then gives every state a disk may come back in:
// unsynced data of a file lost, kept whole, kept in part (a prefix of a
// write) or block by block; unsynced owner, mode and attributes lost or
// kept; each create, rename or remove not yet followed by a sync of its
// directory done or undone. Nothing after the crash point is done.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/disk.h"

namespace testing_support {

class CrashFileSystem : public platform::FileSystem {
 public:
  struct Options {
    std::string working_directory = "/home/user";
    std::string home = "/home/user";
    std::uint32_t user = 1000;
    int process = 4000;
    // Stops at this change of the disk (from 0): it and all later ones do
    // nothing and fail with EIO. None when negative.
    int crash_at = -1;
    // Block size for the states in which some unsynced blocks are kept.
    std::size_t block = 4096;
    // The members of groups; one not named here has the user of its number
    // alone, as a user's own group does.
    std::map<std::uint32_t, std::vector<std::uint32_t>> groups = {};
  };

  CrashFileSystem(const Disk& disk, const Options& options);

  // The changes made so far (the crash points of a run), and whether the
  // run got to the crash.
  int changes() const { return changes_; }
  bool crashed() const { return crashed_; }
  // Every state the disk may be in after a crash now, each once.
  std::vector<Disk> CrashStates() const;
  // The disk as the cache shows it, as if all had been synced.
  Disk Cached() const;
  // Every change in order: "create <path>", "write <path>", "sync <path>",
  // "rename <from> <to>", "syncdir <path>" and so on, paths absolute.
  std::vector<std::string> log;

  int OpenDirectory(int directory, const std::string& name, int* handle) override;
  int CurrentDirectory(std::string* path) override;
  int Status(int directory, const std::string& name, platform::FileStatus* status) override;
  int StatusOf(int handle, platform::FileStatus* status) override;
  int ReadLink(int directory, const std::string& name, std::string* target) override;
  int MakeDirectory(int directory, const std::string& name) override;
  int RemoveDirectory(int directory, const std::string& name) override;
  int Open(int directory, const std::string& name, platform::Access access, int* handle) override;
  int MayWrite(int directory, const std::string& name) override;
  int Create(int directory, const std::string& name, std::uint32_t mode, int* handle) override;
  int CreateUnique(int directory, const std::string& prefix, std::string* name,
                   int* handle) override;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override;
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
  int Lock(int handle, int timeout_ms) override;
  int Close(int handle) override;
  int Rename(int directory, const std::string& from, const std::string& to) override;
  int Remove(int directory, const std::string& name) override;
  int SyncDirectory(int directory) override;
  int ListDirectory(int directory, std::vector<std::string>* names) override;
  int ChangeDirectory(int directory) override;
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override {
    const auto found = options_.groups.find(group);
    *users = found == options_.groups.end() ? std::vector<std::uint32_t>{group} : found->second;
    return 0;
  }
  std::string RootDirectory() override { return options_.home; }
  std::uint32_t UserId() override { return options_.user; }
  std::uint32_t CreationMask() override { return 022; }
  int ProcessId() override { return options_.process; }
  bool ProcessExists(int process) override { return process == options_.process; }
  platform::RunName ThisRun() override { return {"host", "boot", "ns", options_.process, 1}; }
  std::uint64_t ProcessStart(int process) override { return process == options_.process ? 1 : 0; }
  bool LocksStayHere(int) override { return false; }

 private:
  struct Meta {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const Meta&) const = default;
  };
  struct Inode {
    platform::FileKind kind = platform::FileKind::kRegular;
    std::string data;                  // as the cache has it
    std::string durable;               // as the disk has it
    std::vector<std::string> between;  // every content since the last sync, in order
    std::vector<std::string> partial;  // a write cut short on its way to the disk
    Meta meta;
    Meta durable_meta;
  };
  struct DirectoryChange {
    enum Kind { kAdd, kRemove, kRename } kind;
    std::string name;
    int inode;
    std::string to;  // a rename's new name
  };
  struct Directory {
    std::uint32_t owner = 0;
    std::optional<std::uint32_t> group;
    std::uint32_t mode = 0755;
    std::map<std::string, int> entries;
    std::map<std::string, int> durable;
    std::vector<DirectoryChange> pending;
  };
  struct Handle {
    int inode;
    platform::Access access;
  };

  // Counts a change; false when the crash has come, and nothing is done.
  bool Change(const std::string& what);
  // The absolute path of name in the directory of a handle; empty for a
  // handle that is no directory.
  std::string Absolute(int directory, const std::string& name) const;
  // The directory and name of path; null when the directory is not there.
  Directory* DirectoryOf(const std::string& path, std::string* name);
  Inode* InodeAt(const std::string& path);
  int NewInode(platform::FileKind kind, std::uint32_t mode);
  int MakeFile(const std::string& path, std::uint32_t mode, int* handle);
  int StatusAt(const std::string& path, platform::FileStatus* status);
  void ContentChanged(Inode& inode, const std::string& cut_short);
  void StatesFrom(std::map<std::string, std::map<std::string, int>> entries,
                  std::set<std::string>* seen, std::vector<Disk>* states) const;
  bool MayWrite(const Directory& directory) const;
  bool MayWrite(const Inode& inode) const;

  Options options_;
  std::string cwd_;
  std::map<int, Inode> inodes_;
  std::map<std::string, Directory> directories_;
  std::map<int, Handle> handles_;
  std::map<int, std::string> directory_handles_;  // by handle, the directory's path
  int next_inode_ = 1;
  int next_handle_ = 3;
  int next_unique_ = 0;
  int changes_ = 0;
  bool crashed_ = false;
};

}  // namespace testing_support
