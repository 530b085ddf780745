/*
 * Wraps a real file system so that tests can watch calls and make chosen ones fail. Most
 * operations first go through Enter, which records the call, runs the test's hook and looks for a
 * planned fault; only without a fault does the call reach the real system. Faults are kept in one
 * list, and operations of the same kind share their counts.
 */
#include "tests/support/fake_file_system.h"

#include <errno.h>

#include <utility>

namespace testing_support {

namespace {

std::string AccessName(platform::Access access) {
  switch (access) {
    case platform::Access::kReadWrite:
      return "rw";
    case platform::Access::kWriteOnly:
      return "wo";
    case platform::Access::kReadOnly:
      return "ro";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

}  // namespace

void FakeFileSystem::Fail(Call call, int error, std::optional<platform::Access> access) {
  // A countdown of 0 marks a lasting fault: every matching call fails. With an access given, only
  // calls made with that same access match.
  faults_.push_back(Fault{call, error, access, 0});
}

void FakeFileSystem::FailNth(Call call, int nth, int error) {
  // Fails once, at the nth matching call from now, and lets later ones through.
  faults_.push_back(Fault{call, error, std::nullopt, nth});
}

int FakeFileSystem::FaultFor(Call call, std::optional<platform::Access> access) {
  // The first fault that fires ends the search, so countdowns further down the list do not move
  // for that call.
  for (Fault& fault : faults_) {
    if (fault.call != call || (fault.access && fault.access != access)) continue;
    if (fault.countdown == 0) return fault.error;
    // With nth = 2 the first call takes the countdown to 1 and passes; the second takes it to 0
    // and fails. The -1 then keeps the entry from firing again, since 0 would mean a lasting
    // fault.
    if (--fault.countdown == 0) {
      fault.countdown = -1;
      return fault.error;
    }
  }
  return 0;
}

int FakeFileSystem::Enter(Call call, const std::string& name,
                          std::optional<platform::Access> access) {
  // A call with an empty name is neither recorded nor shown to the hook, but can still fail.
  if (!name.empty()) calls.push_back(name);
  // The hook runs before the faults are searched, so a fault it plans can already hit this call.
  if (!name.empty() && before) before(call);
  return FaultFor(call, access);
}

int FakeFileSystem::OpenDirectory(int directory, const std::string& name, int* handle) {
  if (int fault = Enter(Call::kOpenDirectory, ""); fault != 0) return fault;
  const int error = real_.OpenDirectory(directory, name, handle);
  // Remembered so that Close can tell directory handles from file handles.
  if (error == 0) directories_.insert(*handle);
  return error;
}

int FakeFileSystem::CurrentDirectory(std::string* path) { return real_.CurrentDirectory(path); }

int FakeFileSystem::Status(int directory, const std::string& name, platform::FileStatus* status) {
  if (int fault = Enter(Call::kStatus, ""); fault != 0) return fault;
  return real_.Status(directory, name, status);
}

int FakeFileSystem::StatusOf(int handle, platform::FileStatus* status) {
  if (int fault = Enter(Call::kStatus, ""); fault != 0) return fault;
  return real_.StatusOf(handle, status);
}

int FakeFileSystem::ReadLink(int directory, const std::string& name, std::string* target) {
  return real_.ReadLink(directory, name, target);
}

int FakeFileSystem::MakeDirectory(int directory, const std::string& name) {
  if (int fault = Enter(Call::kMakeDirectory, "mkdir"); fault != 0) return fault;
  return real_.MakeDirectory(directory, name);
}

int FakeFileSystem::RemoveDirectory(int directory, const std::string& name) {
  // Counted together with Remove: after FailNth for kRemove with 2, one rmdir followed by one
  // remove makes the remove fail.
  if (int fault = Enter(Call::kRemove, "rmdir"); fault != 0) return fault;
  return real_.RemoveDirectory(directory, name);
}

int FakeFileSystem::Open(int directory, const std::string& name, platform::Access access,
                         int* handle) {
  if (int fault = Enter(Call::kOpen, "open " + AccessName(access), access); fault != 0)
    return fault;
  return real_.Open(directory, name, access, handle);
}

int FakeFileSystem::MayWrite(int directory, const std::string& name) {
  // Failed as a write-only open would be.
  if (int fault = Enter(Call::kOpen, "may write", platform::Access::kWriteOnly); fault != 0)
    return fault;
  return real_.MayWrite(directory, name);
}

int FakeFileSystem::Create(int directory, const std::string& name, std::uint32_t mode,
                           int* handle) {
  if (int fault = Enter(Call::kCreate, "create"); fault != 0) return fault;
  return real_.Create(directory, name, mode, handle);
}

int FakeFileSystem::CreateUnique(int directory, const std::string& prefix, std::string* name,
                                 int* handle) {
  if (int fault = Enter(Call::kCreateUnique, "unique"); fault != 0) return fault;
  return real_.CreateUnique(directory, prefix, name, handle);
}

int FakeFileSystem::ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                           std::size_t* done) {
  if (int fault = Enter(Call::kRead, "read"); fault != 0) return fault;
  // The hook is cleared before it is called, so it runs for one read only, and a read made inside
  // it does not start it again. A read that fails by a planned fault leaves it in place.
  if (before_read) std::exchange(before_read, nullptr)();
  return real_.ReadAt(handle, offset, data, count, done);
}

int FakeFileSystem::WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                            std::size_t* done) {
  if (int fault = Enter(Call::kWrite, "write"); fault != 0) return fault;
  return real_.WriteAt(handle, offset, data, count, done);
}

int FakeFileSystem::Truncate(int handle, std::int64_t size) {
  if (int fault = Enter(Call::kTruncate, "truncate"); fault != 0) return fault;
  return real_.Truncate(handle, size);
}

int FakeFileSystem::Sync(int handle) {
  if (int fault = Enter(Call::kSync, "sync"); fault != 0) return fault;
  return real_.Sync(handle);
}

int FakeFileSystem::SetOwner(int handle, std::uint32_t owner, std::uint32_t group) {
  if (int fault = Enter(Call::kSetOwner, "owner"); fault != 0) return fault;
  return real_.SetOwner(handle, owner, group);
}

int FakeFileSystem::SetMode(int handle, std::uint32_t mode) {
  if (int fault = Enter(Call::kSetMode, "mode"); fault != 0) return fault;
  return real_.SetMode(handle, mode);
}

int FakeFileSystem::SetModeOf(int directory, const std::string& name, std::uint32_t mode) {
  // Shares its kind with SetMode, so a planned fault counts both; the name in the record tells
  // them apart.
  if (int fault = Enter(Call::kSetMode, "mode of " + name); fault != 0) return fault;
  return real_.SetModeOf(directory, name, mode);
}

int FakeFileSystem::AttributeNames(int handle, std::vector<std::string>* names) {
  return real_.AttributeNames(handle, names);
}

int FakeFileSystem::GetAttribute(int handle, const std::string& name, std::string* value) {
  return real_.GetAttribute(handle, name, value);
}

int FakeFileSystem::SetAttribute(int handle, const std::string& name, const std::string& value) {
  if (int fault = Enter(Call::kSetAttribute, "attribute"); fault != 0) return fault;
  return real_.SetAttribute(handle, name, value);
}

int FakeFileSystem::RemoveAttribute(int handle, const std::string& name) {
  if (int fault = Enter(Call::kSetAttribute, "unattribute"); fault != 0) return fault;
  return real_.RemoveAttribute(handle, name);
}

int FakeFileSystem::Lock(int handle, int timeout_ms) {
  if (int fault = Enter(Call::kLock, "lock"); fault != 0) return fault;
  // With counting on, a lock that would wait is tried once without waiting and its timeout is
  // added up instead. Two calls of 100 ms on a held lock return EWOULDBLOCK at once and leave
  // lock_waited_ms 200 higher. A negative timeout adds nothing.
  if (!lock_waits_counted || timeout_ms == 0) return real_.Lock(handle, timeout_ms);
  const int error = real_.Lock(handle, 0);
  if (error == EWOULDBLOCK) lock_waited_ms += timeout_ms < 0 ? 0 : timeout_ms;
  return error;
}

int FakeFileSystem::Close(int handle) {
  // Closing a directory is neither recorded nor made to fail. Erasing the handle also matters
  // because its number may later be given to a file, whose close must be recorded.
  if (directories_.erase(handle) == 1) return real_.Close(handle);
  calls.push_back("close");
  // The real close comes before the fault lookup, unlike in the other operations, so a planned
  // close error does not leave the real handle open.
  const int closed = real_.Close(handle);
  if (int fault = FaultFor(Call::kClose, std::nullopt); fault != 0) return fault;
  return closed;
}

int FakeFileSystem::Rename(int directory, const std::string& from, const std::string& to) {
  if (int fault = Enter(Call::kRename, "rename"); fault != 0) return fault;
  return real_.Rename(directory, from, to);
}

int FakeFileSystem::Remove(int directory, const std::string& name) {
  if (int fault = Enter(Call::kRemove, "remove"); fault != 0) return fault;
  return real_.Remove(directory, name);
}

int FakeFileSystem::SyncDirectory(int directory) {
  if (int fault = Enter(Call::kSyncDirectory, "syncdir"); fault != 0) return fault;
  return real_.SyncDirectory(directory);
}

int FakeFileSystem::ListDirectory(int directory, std::vector<std::string>* names) {
  return real_.ListDirectory(directory, names);
}

int FakeFileSystem::ChangeDirectory(int directory) {
  if (int fault = Enter(Call::kChangeDirectory, "chdir"); fault != 0) return fault;
  return real_.ChangeDirectory(directory);
}

int FakeFileSystem::GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) {
  // When set, the same members are given for whatever group is asked.
  if (group_members) {
    *users = *group_members;
    return 0;
  }
  return real_.GroupMembers(group, users);
}

std::string FakeFileSystem::RootDirectory() {
  return root_directory.empty() ? real_.RootDirectory() : root_directory;
}

}  // namespace testing_support
