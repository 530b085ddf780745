// A file system that passes every call on to a real one, except those chosen
// to fail with a chosen errno: the failures a test machine cannot make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

class FakeFileSystem : public platform::FileSystem {
 public:
  enum class Call {
    kOpenDirectory,
    kStatus,  // Status and StatusOf
    kOpen,
    kCreate,
    kMakeDirectory,
    kCreateUnique,
    kRead,
    kWrite,
    kTruncate,
    kSync,
    kSetOwner,
    kSetMode,
    kSetAttribute,  // SetAttribute and RemoveAttribute
    kLock,
    kClose,
    kRename,
    kRemove,
    kSyncDirectory,
    kChangeDirectory,
  };

  explicit FakeFileSystem(platform::FileSystem& real) : real_(real) {}

  // From now on every call of that kind fails with error. For kOpen, only
  // opens in the given access mode when one is given; with nth, only the
  // nth call of that kind from now (1 for the next). A failed close still
  // closes the real handle.
  void Fail(Call call, int error, std::optional<platform::Access> access = std::nullopt);
  void FailNth(Call call, int nth, int error);

  // A wait for a lock another holds ends at once, as if its time had
  // passed, and adds that time here; false: the real, blocking wait.
  bool lock_waits_counted = false;
  int lock_waited_ms = 0;

  // Called once, before the next read: another run's change between a
  // look at the file and its read.
  std::function<void()> before_read;

  // When not empty, what RootDirectory gives.
  std::string root_directory;
  // When set, the members of every group.
  std::optional<std::vector<std::uint32_t>> group_members;
  // When set, called before each call that acts, with its kind.
  std::function<void(Call)> before;
  // Every call that acts, in order: "open rw" (wo, ro), "create", "unique",
  // "read", "write", "truncate", "sync", "owner", "mode", "attribute",
  // "unattribute", "lock", "close", "rename", "remove", "syncdir", "chdir".
  // Looks (directory opens and their closes, status, links, listings,
  // attribute reads, groups) are not recorded.
  std::vector<std::string> calls;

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
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override;
  std::string RootDirectory() override;
  std::uint32_t UserId() override { return real_.UserId(); }
  std::uint32_t CreationMask() override { return real_.CreationMask(); }
  int ProcessId() override { return real_.ProcessId(); }
  bool ProcessExists(int process) override { return real_.ProcessExists(process); }
  platform::RunName ThisRun() override { return this_run.value_or(real_.ThisRun()); }
  std::uint64_t ProcessStart(int process) override { return real_.ProcessStart(process); }
  bool LocksStayHere(int handle) override { return locks_stay_here || real_.LocksStayHere(handle); }
  // What ThisRun gives, when set: a run of another machine or namespace.
  std::optional<platform::RunName> this_run;
  bool locks_stay_here = false;

 private:
  struct Fault {
    Call call;
    int error;
    std::optional<platform::Access> access;
    int countdown;  // 0: every call
  };
  // Records the call and gives the errno chosen for it, or 0.
  int Enter(Call call, const std::string& name,
            std::optional<platform::Access> access = std::nullopt);
  int FaultFor(Call call, std::optional<platform::Access> access);

  platform::FileSystem& real_;
  std::vector<Fault> faults_;
  std::set<int> directories_;  // handles OpenDirectory gave
};

}  // namespace testing_support
