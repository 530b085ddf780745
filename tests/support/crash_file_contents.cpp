// What the crash file system does with an open file: its content, what of
// it is durable, its owner, mode and attributes.
#include <errno.h>

#include <algorithm>
#include <cstring>

#include "tests/support/crash_file_system.h"

namespace testing_support {

// Reads the live content, synced or not, and asks no Change, so it goes on working after the crash
// point.
int CrashFileSystem::ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                            std::size_t* done) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  const std::string& bytes = inodes_.at(found->second.inode).data;
  // An offset past the end is pulled back to it, so the read succeeds with nothing. Of 10 bytes,
  // offset 8 with count 5 gives 2, offset 12 gives 0.
  const std::size_t from = std::min(static_cast<std::size_t>(offset), bytes.size());
  *done = std::min(count, bytes.size() - from);
  std::memcpy(data, bytes.data() + from, *done);
  return 0;
}

// Called once inode.data holds the new content. It notes every state the file passed through since
// its last Sync: whole ones in between, half-written ones in partial. An empty cut_short means the
// change has no half-way state to note.
void CrashFileSystem::ContentChanged(Inode& inode, const std::string& cut_short) {
  inode.between.push_back(inode.data);
  if (!cut_short.empty()) inode.partial.push_back(cut_short);
}

// The new content and the half-written one are both built on copies of the old, so that each can
// be kept apart. Nothing is stored unless Change lets the write through.
int CrashFileSystem::WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                             std::size_t* done) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.access == platform::Access::kReadOnly) return EBADF;
  Inode& inode = inodes_.at(found->second.inode);
  if (!Change("write #" + std::to_string(found->second.inode))) return EIO;
  const std::size_t at = static_cast<std::size_t>(offset);
  std::string before = inode.data;
  // A write past the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file leave
  // 7, two of them zeros.
  if (before.size() < at) before.resize(at, '\0');
  std::string after = before;
  if (after.size() < at + count) after.resize(at + count, '\0');
  after.replace(at, count, data, count);
  // Half of the write reached the disk, the rest did not.
  std::string half = before;
  // Writing WXYZ at 1 over abcdef gives aWXYZf, and the half-way state is aWXdef. A single byte
  // cannot be split, so it has none.
  if (count > 1) {
    const std::size_t kept = count / 2;
    if (half.size() < at + kept) half.resize(at + kept, '\0');
    half.replace(at, kept, data, kept);
  }
  inode.data = after;
  ContentChanged(inode, count > 1 ? half : "");
  *done = count;
  return 0;
}

// A larger size extends the file with zero bytes.
int CrashFileSystem::Truncate(int handle, std::int64_t size) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.access == platform::Access::kReadOnly) return EBADF;
  Inode& inode = inodes_.at(found->second.inode);
  if (!Change("truncate #" + std::to_string(found->second.inode))) return EIO;
  inode.data.resize(static_cast<std::size_t>(size), '\0');
  ContentChanged(inode, "");
  return 0;
}

// Makes content and metadata durable together and drops the states in between. The file's name is
// not covered: that needs SyncDirectory on its directory.
int CrashFileSystem::Sync(int handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  Inode& inode = inodes_.at(found->second.inode);
  if (!Change("sync #" + std::to_string(found->second.inode))) return EIO;
  inode.durable = inode.data;
  inode.between.clear();
  inode.partial.clear();
  inode.durable_meta = inode.meta;
  return 0;
}

int CrashFileSystem::SetOwner(int handle, std::uint32_t owner, std::uint32_t group) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  // A user other than root has one group here, the one with the user's own number. The refusal
  // comes before Change, so it does not count as a change.
  Inode& inode = inodes_.at(found->second.inode);
  // Only root gives a file away; a user may only name a group of theirs.
  if (options_.user != 0 && (owner != options_.user || group != options_.user)) return EPERM;
  if (!Change("owner #" + std::to_string(found->second.inode))) return EIO;
  // Only the live metadata is altered; durable_meta follows at the next Sync.
  inode.meta.owner = owner;
  inode.meta.group = group;
  return 0;
}

int CrashFileSystem::SetMode(int handle, std::uint32_t mode) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  if (!Change("mode #" + std::to_string(found->second.inode))) return EIO;
  inodes_.at(found->second.inode).meta.mode = mode;
  return 0;
}

// Opens for reading only, so a file whose mode forbids writing can still have it changed. Open's
// refusal of links and directories holds here too.
int CrashFileSystem::SetModeOf(int directory, const std::string& name, std::uint32_t mode) {
  int handle = -1;
  if (int error = Open(directory, name, platform::Access::kReadOnly, &handle); error != 0)
    return error;
  const int error = SetMode(handle, mode);
  // Closed whether or not the mode was set, so a refused change leaves no handle behind.
  Close(handle);
  return error;
}

int CrashFileSystem::AttributeNames(int handle, std::vector<std::string>* names) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  names->clear();
  for (const auto& [name, value] : inodes_.at(found->second.inode).meta.attributes)
    names->push_back(name);
  return 0;
}

int CrashFileSystem::GetAttribute(int handle, const std::string& name, std::string* value) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  const auto& attributes = inodes_.at(found->second.inode).meta.attributes;
  const auto attribute = attributes.find(name);
  if (attribute == attributes.end()) return ENODATA;
  *value = attribute->second;
  return 0;
}

int CrashFileSystem::SetAttribute(int handle, const std::string& name, const std::string& value) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  if (!Change("attribute #" + std::to_string(found->second.inode))) return EIO;
  inodes_.at(found->second.inode).meta.attributes[name] = value;
  return 0;
}

int CrashFileSystem::RemoveAttribute(int handle, const std::string& name) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  auto& attributes = inodes_.at(found->second.inode).meta.attributes;
  // Looked up before Change, so removing an attribute that is not there is neither logged nor
  // counted.
  if (!attributes.contains(name)) return ENODATA;
  if (!Change("unattribute #" + std::to_string(found->second.inode))) return EIO;
  attributes.erase(name);
  return 0;
}

}  // namespace testing_support
