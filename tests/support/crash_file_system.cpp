/*
 * Keeps a whole file system in memory and cuts its power at a chosen change. A call turns its name
 * into an absolute path, finds the entry in directories_ and reaches the file by inode number, so
 * open handles outlive a rename or removal. Calls that alter files or entries make their own
 * checks first, then ask Change; from the crash on it refuses them with EIO, while lookups and
 * reads go on. A directory holds its live entries beside the durable ones, with the pending
 * changes between them, until SyncDirectory makes them level.
 */
#include "tests/support/crash_file_system.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace testing_support {

namespace {

using platform::FileKind;

// Works on the text alone and follows no links. The result starts with a slash and has none at its
// end: /a/./b//../c becomes /a/c, and a .. at the root stays at the root. The map keys are in this
// form, so paths must pass through here before a lookup.
std::string Normalise(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Needs a path from Normalise. A slash at 0 means the parent is the root, where the substr would
// give an empty text: /a gives /, /a/b gives /a.
std::string Parent(const std::string& absolute) {
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

// The root has an empty base name.
std::string Base(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

}  // namespace

// What the disk holds at the start counts as durable, contents and entries alike, with nothing
// pending.
CrashFileSystem::CrashFileSystem(const Disk& disk, const Options& options)
    : options_(options), cwd_(Normalise(options.working_directory)) {
  for (const auto& [number, file] : disk.files) {
    Inode inode;
    inode.kind = file.kind;
    inode.data = inode.durable = file.data;
    inode.meta = inode.durable_meta = Meta{file.owner, file.group, file.mode, file.attributes};
    inodes_[number] = inode;
    // Keeps new files clear of the numbers already taken: after files 3 and 7 the next is at least
    // 8.
    next_inode_ = std::max(next_inode_, number + 1);
  }
  for (const auto& [path, folder] : disk.folders) {
    Directory& directory = directories_[Normalise(path)];
    directory.owner = folder.owner;
    directory.group = folder.group;
    directory.mode = folder.mode;
    directory.entries = directory.durable = folder.entries;
  }
}

// Must be asked after a call's other checks and before it alters anything, so that a refused
// change leaves no trace. With crash_at 2, changes 0 and 1 go through, the third is refused, and
// so is each one after it. The log holds only those that went through.
bool CrashFileSystem::Change(const std::string& what) {
  if (crashed_) return false;
  if (changes_ == options_.crash_at) {
    crashed_ = true;
    return false;
  }
  ++changes_;
  log.push_back(what);
  return true;
}

// An absolute name ignores the directory handle. The empty text means that the handle is not an
// open directory; Normalise never gives it, so it cannot be mistaken for a path.
std::string CrashFileSystem::Absolute(int directory, const std::string& name) const {
  if (name.starts_with("/")) return Normalise(name);
  if (directory == platform::kCurrentDirectory) return Normalise(cwd_ + "/" + name);
  const auto found = directory_handles_.find(directory);
  return found == directory_handles_.end() ? "" : Normalise(found->second + "/" + name);
}

// Gives the directory that holds the path and puts the last part in name, whether or not such an
// entry exists. A null result means a bad handle or no such parent.
CrashFileSystem::Directory* CrashFileSystem::DirectoryOf(const std::string& absolute,
                                                         std::string* name) {
  if (absolute.empty()) return nullptr;
  *name = Base(absolute);
  const auto found = directories_.find(Parent(absolute));
  return found == directories_.end() ? nullptr : &found->second;
}

CrashFileSystem::Inode* CrashFileSystem::InodeAt(const std::string& path) {
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
  if (directory == nullptr) return nullptr;
  const auto entry = directory->entries.find(name);
  // The at() relies on every entry naming a known inode, which holds because inodes are not erased
  // when their names go.
  return entry == directory->entries.end() ? nullptr : &inodes_.at(entry->second);
}

// Looks at the owner's bit for the owner and at the others' bit for everyone else; the group's bit
// is not consulted. Mode 0620 thus refuses any user but the owner and root.
bool CrashFileSystem::MayWrite(const Directory& directory) const {
  if (options_.user == 0) return true;
  return (directory.mode & (directory.owner == options_.user ? 0200u : 0002u)) != 0;
}

// Governs opening a file for writing. Renaming or removing it asks the directory instead.
bool CrashFileSystem::MayWrite(const Inode& inode) const {
  if (options_.user == 0) return true;
  return (inode.meta.mode & (inode.meta.owner == options_.user ? 0200u : 0002u)) != 0;
}

int CrashFileSystem::OpenDirectory(int directory, const std::string& name, int* handle) {
  const std::string absolute = Absolute(directory, name);
  if (absolute.empty()) return EBADF;
  if (!directories_.contains(absolute)) {
    // Not a directory, so the error says what stands there: nothing, a link, which is not
    // followed, or a file.
    const Inode* inode = InodeAt(absolute);
    if (inode == nullptr) return ENOENT;
    return inode->kind == FileKind::kLink ? ELOOP : ENOTDIR;
  }
  *handle = next_handle_++;
  // The handle remembers the path. Its number comes from the same counter as file handles, so the
  // two kinds never share one.
  directory_handles_[*handle] = absolute;
  return 0;
}

int CrashFileSystem::CurrentDirectory(std::string* path) {
  *path = cwd_;
  return 0;
}

int CrashFileSystem::Status(int directory, const std::string& name, platform::FileStatus* status) {
  const std::string absolute = Absolute(directory, name);
  if (absolute.empty()) return EBADF;
  return StatusAt(absolute, status);
}

int CrashFileSystem::StatusAt(const std::string& absolute, platform::FileStatus* status) {
  // Directories have no inode here: a hash of the path serves as the number, the same at each
  // call, and the link count and size are fixed.
  if (const auto directory = directories_.find(absolute); directory != directories_.end()) {
    *status = platform::FileStatus{FileKind::kDirectory,
                                   directory->second.owner,
                                   directory->second.group.value_or(directory->second.owner),
                                   directory->second.mode,
                                   1,
                                   std::hash<std::string>{}(absolute),
                                   2,
                                   0};
    return 0;
  }
  std::string name;
  Directory* directory = DirectoryOf(absolute, &name);
  if (directory == nullptr) return ENOENT;
  const auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return ENOENT;
  int links = 0;
  // Counts the live names of the inode in all directories, so a file linked from two of them has
  // 2.
  for (const auto& [where, other] : directories_)
    for (const auto& [other_name, number] : other.entries) links += number == entry->second;
  const Inode& inode = inodes_.at(entry->second);
  *status = platform::FileStatus{inode.kind,
                                 inode.meta.owner,
                                 inode.meta.group,
                                 inode.meta.mode,
                                 1,
                                 static_cast<std::uint64_t>(entry->second),
                                 static_cast<std::uint64_t>(links),
                                 static_cast<std::int64_t>(inode.data.size())};
  return 0;
}

int CrashFileSystem::StatusOf(int handle, platform::FileStatus* status) {
  if (const auto directory = directory_handles_.find(handle); directory != directory_handles_.end())
    return StatusAt(directory->second, status);
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  // A handle knows only its inode, so a name for it is searched for. Any of several will do, since
  // they lead to the same status.
  for (const auto& [where, directory] : directories_) {
    for (const auto& [name, number] : directory.entries)
      if (number == found->second.inode) return StatusAt(Normalise(where + "/" + name), status);
  }
  // Open but no longer named anywhere.
  const Inode& inode = inodes_.at(found->second.inode);
  *status = platform::FileStatus{inode.kind,
                                 inode.meta.owner,
                                 inode.meta.group,
                                 inode.meta.mode,
                                 1,
                                 static_cast<std::uint64_t>(found->second.inode),
                                 0,
                                 static_cast<std::int64_t>(inode.data.size())};
  return 0;
}

// The power-loss tests take no held directory: their lock never fails.
int CrashFileSystem::MakeDirectory(int, const std::string&) { return EPERM; }
int CrashFileSystem::RemoveDirectory(int, const std::string&) { return EPERM; }

int CrashFileSystem::ReadLink(int directory, const std::string& name, std::string* target) {
  const Inode* inode = InodeAt(Absolute(directory, name));
  if (inode == nullptr) return ENOENT;
  // A link keeps its target as its data.
  if (inode->kind != FileKind::kLink) return EINVAL;
  *target = inode->data;
  return 0;
}

// Links are refused, not followed, and only access that includes writing is checked against the
// mode; reading is open to all.
int CrashFileSystem::Open(int at, const std::string& path, platform::Access access, int* handle) {
  if (directories_.contains(Absolute(at, path))) return EISDIR;
  std::string name;
  Directory* directory = DirectoryOf(Absolute(at, path), &name);
  if (directory == nullptr) return ENOENT;
  const auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return ENOENT;
  const Inode& inode = inodes_.at(entry->second);
  if (inode.kind == FileKind::kLink) return ELOOP;
  if (access != platform::Access::kReadOnly && !MayWrite(inode)) return EACCES;
  *handle = next_handle_++;
  handles_[*handle] = Handle{entry->second, access};
  return 0;
}

int CrashFileSystem::MayWrite(int at, const std::string& path) {
  std::string name;
  Directory* directory = DirectoryOf(Absolute(at, path), &name);
  if (directory == nullptr) return ENOENT;
  const auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return ENOENT;
  return MayWrite(inodes_.at(entry->second)) ? 0 : EACCES;
}

// Exclusive: an existing name, directory or file, gives EEXIST. The path must already be absolute
// and normalised.
int CrashFileSystem::MakeFile(const std::string& path, std::uint32_t mode, int* handle) {
  if (directories_.contains(path)) return EEXIST;
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
  if (directory == nullptr) return ENOENT;
  if (directory->entries.contains(name)) return EEXIST;
  if (!MayWrite(*directory)) return EACCES;
  if (!Change("create " + path)) return EIO;
  const int number = next_inode_++;
  Inode inode;
  // The inode's mode and owner count as durable at once, but its name stays pending until
  // SyncDirectory.
  inode.meta = inode.durable_meta = Meta{options_.user, options_.user, mode, {}};
  inodes_[number] = inode;
  directory->entries[name] = number;
  directory->pending.push_back({DirectoryChange::kAdd, name, number, ""});
  *handle = next_handle_++;
  handles_[*handle] = Handle{number, platform::Access::kReadWrite};
  return 0;
}

int CrashFileSystem::Create(int directory, const std::string& name, std::uint32_t mode,
                            int* handle) {
  // The mask takes bits away: 0666 under a mask of 022 becomes 0644. CreateUnique passes its 0600
  // unmasked.
  return MakeFile(Absolute(directory, name), mode & ~CreationMask(), handle);
}

int CrashFileSystem::CreateUnique(int directory, const std::string& prefix, std::string* name,
                                  int* handle) {
  // The leading 1 pads the number with zeros and is then cut off: 7 gives 100007, then a00007.
  // Names are therefore the same from run to run. A name already taken is not retried but ends in
  // EEXIST.
  std::string suffix = "a" + std::to_string(100000 + next_unique_++).substr(1);
  *name = prefix + suffix;
  return MakeFile(Absolute(directory, *name), 0600, handle);
}

// Any open file gets its lock at once; no two handles ever contend for one.
int CrashFileSystem::Lock(int handle, int) { return handles_.contains(handle) ? 0 : EBADF; }

int CrashFileSystem::Close(int handle) {
  // A handle is in at most one of the maps, so the sum is 1 if it was open and 0 if not.
  return handles_.erase(handle) + directory_handles_.erase(handle) == 1 ? 0 : EBADF;
}

int CrashFileSystem::Rename(int at, const std::string& from, const std::string& to) {
  const std::string from_path = Absolute(at, from);
  const std::string to_path = Absolute(at, to);
  std::string from_name;
  std::string to_name;
  Directory* directory = DirectoryOf(from_path, &from_name);
  // Only renames within one directory are modelled, which lets a single pending entry describe the
  // whole step.
  if (directory == nullptr || DirectoryOf(to_path, &to_name) != directory) return EXDEV;
  const auto entry = directory->entries.find(from_name);
  if (entry == directory->entries.end()) return ENOENT;
  if (!MayWrite(*directory)) return EACCES;
  if (!Change("rename " + from_path + " " + to_path)) return EIO;
  // Copied out because the erase ends the iterator's life. Erasing before the insert also keeps
  // the entry when both names are the same. An existing target is replaced, and its inode stays
  // for open handles.
  const int number = entry->second;
  directory->entries.erase(entry);
  directory->entries[to_name] = number;
  directory->pending.push_back({DirectoryChange::kRename, from_name, number, to_name});
  return 0;
}

int CrashFileSystem::Remove(int at, const std::string& path) {
  const std::string absolute = Absolute(at, path);
  std::string name;
  Directory* directory = DirectoryOf(absolute, &name);
  if (directory == nullptr) return ENOENT;
  const auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return ENOENT;
  if (!MayWrite(*directory)) return EACCES;
  if (!Change("remove " + absolute)) return EIO;
  // Noted before the erase, which would invalidate entry. The inode itself stays, since open
  // handles and the durable entries may still refer to it.
  directory->pending.push_back({DirectoryChange::kRemove, name, entry->second, ""});
  directory->entries.erase(entry);
  return 0;
}

// Makes names durable, not the contents of the files behind them; those need Sync.
int CrashFileSystem::SyncDirectory(int at) {
  const std::string absolute = Absolute(at, ".");
  const auto found = directories_.find(absolute);
  if (found == directories_.end()) return EBADF;
  if (!Change("syncdir " + absolute)) return EIO;
  found->second.durable = found->second.entries;
  found->second.pending.clear();
  return 0;
}

int CrashFileSystem::ListDirectory(int at, std::vector<std::string>* names) {
  const auto found = directories_.find(Absolute(at, "."));
  if (found == directories_.end()) return EBADF;
  names->clear();
  // These are the live entries, so names not yet synced are listed too.
  for (const auto& [name, number] : found->second.entries) names->push_back(name);
  return 0;
}

int CrashFileSystem::ChangeDirectory(int at) {
  const std::string absolute = Absolute(at, ".");
  if (!directories_.contains(absolute)) return EBADF;
  // Later relative names start from here. Directory handles already open keep their own paths.
  cwd_ = absolute;
  return 0;
}

}  // namespace testing_support
