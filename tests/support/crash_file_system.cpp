#include "tests/support/crash_file_system.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace testing_support {

namespace {

using platform::FileKind;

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

std::string Parent(const std::string& absolute) {
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

std::string Base(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

// The subsets of count changes, as bit masks; all of them up to a bound.
std::vector<unsigned> Subsets(std::size_t count) {
  std::vector<unsigned> masks;
  const unsigned all = count >= 10 ? 1u << 10 : 1u << count;
  for (unsigned mask = 0; mask < all; ++mask) masks.push_back(mask);
  return masks;
}

}  // namespace

int Disk::Put(const std::string& path, const File& file) {
  int number = files.empty() ? 1 : files.rbegin()->first + 1;
  files[number] = file;
  Link(path, number);
  return number;
}

void Disk::Link(const std::string& path, int number) {
  folders[Parent(path)].entries[Base(path)] = number;
}

const Disk::File* Disk::Find(const std::string& path) const {
  const auto folder = folders.find(Parent(path));
  if (folder == folders.end()) return nullptr;
  const auto entry = folder->second.entries.find(Base(path));
  if (entry == folder->second.entries.end()) return nullptr;
  return &files.at(entry->second);
}

std::optional<std::string> Disk::Read(const std::string& path) const {
  const File* file = Find(path);
  if (file == nullptr) return std::nullopt;
  return file->data;
}

std::vector<std::string> Disk::Names(const std::string& folder) const {
  std::vector<std::string> names;
  const auto found = folders.find(folder);
  if (found == folders.end()) return names;
  for (const auto& [name, number] : found->second.entries) names.push_back(name);
  return names;
}

std::string Disk::Canonical() const {
  std::ostringstream out;
  std::map<int, int> renumbered;
  for (const auto& [path, folder] : folders) {
    out << "D " << path << ' ' << folder.owner << ' ' << folder.mode << '\n';
    for (const auto& [name, number] : folder.entries) {
      const int id = renumbered.emplace(number, static_cast<int>(renumbered.size())).first->second;
      out << "  " << name << " #" << id << '\n';
    }
  }
  for (const auto& [number, id] : renumbered) {
    const File& file = files.at(number);
    out << '#' << id << ' ' << static_cast<int>(file.kind) << ' ' << file.owner << ' '
        << file.group << ' ' << file.mode << ' ' << file.data.size() << ':' << file.data;
    for (const auto& [name, value] : file.attributes) out << ' ' << name << '=' << value;
    out << '\n';
  }
  return out.str();
}

CrashFileSystem::CrashFileSystem(const Disk& disk, const Options& options)
    : options_(options), cwd_(Normalise(options.working_directory)) {
  for (const auto& [number, file] : disk.files) {
    Inode inode;
    inode.kind = file.kind;
    inode.data = inode.durable = file.data;
    inode.meta = inode.durable_meta = Meta{file.owner, file.group, file.mode, file.attributes};
    inodes_[number] = inode;
    next_inode_ = std::max(next_inode_, number + 1);
  }
  for (const auto& [path, folder] : disk.folders) {
    Directory& directory = directories_[Normalise(path)];
    directory.owner = folder.owner;
    directory.mode = folder.mode;
    directory.entries = directory.durable = folder.entries;
  }
}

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

std::string CrashFileSystem::Absolute(const std::string& path) const {
  return Normalise(path.starts_with("/") ? path : cwd_ + "/" + path);
}

CrashFileSystem::Directory* CrashFileSystem::DirectoryOf(const std::string& path,
                                                         std::string* name) {
  const std::string absolute = Absolute(path);
  *name = Base(absolute);
  const auto found = directories_.find(Parent(absolute));
  return found == directories_.end() ? nullptr : &found->second;
}

CrashFileSystem::Inode* CrashFileSystem::InodeAt(const std::string& path) {
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
  if (directory == nullptr) return nullptr;
  const auto entry = directory->entries.find(name);
  return entry == directory->entries.end() ? nullptr : &inodes_.at(entry->second);
}

bool CrashFileSystem::MayWrite(const Directory& directory) const {
  if (options_.user == 0) return true;
  return (directory.mode & (directory.owner == options_.user ? 0200u : 0002u)) != 0;
}

bool CrashFileSystem::MayWrite(const Inode& inode) const {
  if (options_.user == 0) return true;
  return (inode.meta.mode & (inode.meta.owner == options_.user ? 0200u : 0002u)) != 0;
}

int CrashFileSystem::Status(const std::string& path, platform::FileStatus* status) {
  const std::string absolute = Absolute(path);
  if (const auto directory = directories_.find(absolute); directory != directories_.end()) {
    *status = platform::FileStatus{FileKind::kDirectory, directory->second.owner,
                                   directory->second.owner, directory->second.mode, 1,
                                   std::hash<std::string>{}(absolute), 2, 0};
    return 0;
  }
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
  if (directory == nullptr) return ENOENT;
  const auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return ENOENT;
  int links = 0;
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
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  for (const auto& [where, directory] : directories_) {
    for (const auto& [name, number] : directory.entries)
      if (number == found->second.inode) return Status(where + "/" + name, status);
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

int CrashFileSystem::ReadLink(const std::string& path, std::string* target) {
  const Inode* inode = InodeAt(path);
  if (inode == nullptr) return ENOENT;
  if (inode->kind != FileKind::kLink) return EINVAL;
  *target = inode->data;
  return 0;
}

int CrashFileSystem::Open(const std::string& path, platform::Access access, int* handle) {
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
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

int CrashFileSystem::MakeFile(const std::string& path, std::uint32_t mode, int* handle) {
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
  if (directory == nullptr) return ENOENT;
  if (directory->entries.contains(name)) return EEXIST;
  if (!MayWrite(*directory)) return EACCES;
  if (!Change("create " + Absolute(path))) return EIO;
  const int number = next_inode_++;
  Inode inode;
  inode.meta = inode.durable_meta = Meta{options_.user, options_.user, mode, {}};
  inodes_[number] = inode;
  directory->entries[name] = number;
  directory->pending.push_back({DirectoryChange::kAdd, name, number, ""});
  *handle = next_handle_++;
  handles_[*handle] = Handle{number, platform::Access::kReadWrite};
  return 0;
}

int CrashFileSystem::Create(const std::string& path, std::uint32_t mode, int* handle) {
  return MakeFile(path, mode & ~CreationMask(), handle);
}

int CrashFileSystem::CreateUnique(const std::string& prefix, std::string* path, int* handle) {
  std::string suffix = "a" + std::to_string(100000 + next_unique_++).substr(1);
  *path = prefix + suffix;
  return MakeFile(*path, 0600, handle);
}

int CrashFileSystem::ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                            std::size_t* done) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return EBADF;
  const std::string& bytes = inodes_.at(found->second.inode).data;
  const std::size_t from = std::min(static_cast<std::size_t>(offset), bytes.size());
  *done = std::min(count, bytes.size() - from);
  std::memcpy(data, bytes.data() + from, *done);
  return 0;
}

void CrashFileSystem::ContentChanged(Inode& inode, const std::string& cut_short) {
  inode.between.push_back(inode.data);
  if (!cut_short.empty()) inode.partial.push_back(cut_short);
}

int CrashFileSystem::WriteAt(int handle, std::int64_t offset, const char* data, std::size_t count,
                             std::size_t* done) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.access == platform::Access::kReadOnly) return EBADF;
  Inode& inode = inodes_.at(found->second.inode);
  if (!Change("write #" + std::to_string(found->second.inode))) return EIO;
  const std::size_t at = static_cast<std::size_t>(offset);
  std::string before = inode.data;
  if (before.size() < at) before.resize(at, '\0');
  std::string after = before;
  if (after.size() < at + count) after.resize(at + count, '\0');
  after.replace(at, count, data, count);
  // Half of the write reached the disk, the rest did not.
  std::string half = before;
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

int CrashFileSystem::Truncate(int handle, std::int64_t size) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.access == platform::Access::kReadOnly) return EBADF;
  Inode& inode = inodes_.at(found->second.inode);
  if (!Change("truncate #" + std::to_string(found->second.inode))) return EIO;
  inode.data.resize(static_cast<std::size_t>(size), '\0');
  ContentChanged(inode, "");
  return 0;
}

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
  Inode& inode = inodes_.at(found->second.inode);
  // Only root gives a file away; a user may only name a group of theirs.
  if (options_.user != 0 && (owner != options_.user || group != options_.user)) return EPERM;
  if (!Change("owner #" + std::to_string(found->second.inode))) return EIO;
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

int CrashFileSystem::Lock(int handle, bool) { return handles_.contains(handle) ? 0 : EBADF; }

int CrashFileSystem::Close(int handle) { return handles_.erase(handle) == 1 ? 0 : EBADF; }

int CrashFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string from_name;
  std::string to_name;
  Directory* directory = DirectoryOf(from, &from_name);
  if (directory == nullptr || DirectoryOf(to, &to_name) != directory) return EXDEV;
  const auto entry = directory->entries.find(from_name);
  if (entry == directory->entries.end()) return ENOENT;
  if (!MayWrite(*directory)) return EACCES;
  if (!Change("rename " + Absolute(from) + " " + Absolute(to))) return EIO;
  const int number = entry->second;
  directory->entries.erase(entry);
  directory->entries[to_name] = number;
  directory->pending.push_back({DirectoryChange::kRename, from_name, number, to_name});
  return 0;
}

int CrashFileSystem::Remove(const std::string& path) {
  std::string name;
  Directory* directory = DirectoryOf(path, &name);
  if (directory == nullptr) return ENOENT;
  const auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return ENOENT;
  if (!MayWrite(*directory)) return EACCES;
  if (!Change("remove " + Absolute(path))) return EIO;
  directory->pending.push_back({DirectoryChange::kRemove, name, entry->second, ""});
  directory->entries.erase(entry);
  return 0;
}

int CrashFileSystem::SyncDirectory(const std::string& path) {
  const auto found = directories_.find(Absolute(path));
  if (found == directories_.end()) return ENOENT;
  if (!Change("syncdir " + Absolute(path))) return EIO;
  found->second.durable = found->second.entries;
  found->second.pending.clear();
  return 0;
}

int CrashFileSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  const auto found = directories_.find(Absolute(path));
  if (found == directories_.end()) return ENOENT;
  names->clear();
  for (const auto& [name, number] : found->second.entries) names->push_back(name);
  return 0;
}

int CrashFileSystem::ChangeDirectory(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (!directories_.contains(absolute)) return ENOENT;
  cwd_ = absolute;
  return 0;
}

Disk CrashFileSystem::Cached() const {
  Disk disk;
  for (const auto& [path, directory] : directories_) {
    disk.folders[path] = Disk::Folder{directory.owner, directory.mode, directory.entries};
    for (const auto& [name, number] : directory.entries) {
      const Inode& inode = inodes_.at(number);
      disk.files[number] = Disk::File{inode.kind,        inode.data,      inode.meta.owner,
                                      inode.meta.group, inode.meta.mode, inode.meta.attributes};
    }
  }
  return disk;
}

std::vector<Disk> CrashFileSystem::CrashStates() const {
  // Each directory's unsynced changes, done or undone, in every combination.
  std::vector<std::string> paths;
  for (const auto& [path, directory] : directories_) paths.push_back(path);
  std::vector<Disk> states;
  std::set<std::string> seen;
  std::map<std::string, std::map<std::string, int>> entries;
  std::function<void(std::size_t)> choose = [&](std::size_t index) {
    if (index == paths.size()) {
      StatesFrom(entries, &seen, &states);
      return;
    }
    const Directory& directory = directories_.at(paths[index]);
    for (unsigned mask : Subsets(directory.pending.size())) {
      std::map<std::string, int> chosen = directory.durable;
      for (std::size_t i = 0; i < directory.pending.size(); ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const DirectoryChange& change = directory.pending[i];
        const auto entry = chosen.find(change.name);
        switch (change.kind) {
          case DirectoryChange::kAdd:
            chosen[change.name] = change.inode;
            break;
          case DirectoryChange::kRemove:
            if (entry != chosen.end() && entry->second == change.inode) chosen.erase(entry);
            break;
          case DirectoryChange::kRename:
            if (entry != chosen.end() && entry->second == change.inode) {
              chosen.erase(entry);
              chosen[change.to] = change.inode;
            }
            break;
        }
      }
      entries[paths[index]] = chosen;
      choose(index + 1);
    }
  };
  choose(0);
  return states;
}

void CrashFileSystem::StatesFrom(std::map<std::string, std::map<std::string, int>> entries,
                                 std::set<std::string>* seen, std::vector<Disk>* states) const {
  std::vector<int> reachable;
  for (const auto& [path, names] : entries)
    for (const auto& [name, number] : names)
      if (std::find(reachable.begin(), reachable.end(), number) == reachable.end())
        reachable.push_back(number);

  // What each file may hold: its content and its owner, mode and attributes.
  std::vector<std::vector<std::string>> contents;
  std::vector<std::vector<Meta>> metas;
  for (int number : reachable) {
    const Inode& inode = inodes_.at(number);
    std::vector<std::string> options = {inode.durable, inode.data};
    options.insert(options.end(), inode.between.begin(), inode.between.end());
    options.insert(options.end(), inode.partial.begin(), inode.partial.end());
    if (inode.data != inode.durable) {
      // The new length reached the disk, the data of the blocks it added
      // did not.
      if (inode.data.size() > inode.durable.size())
        options.push_back(inode.durable + std::string(inode.data.size() - inode.durable.size(), '\0'));
      // Block by block, each unsynced block old or new.
      const std::size_t blocks = (inode.data.size() + options_.block - 1) / options_.block;
      for (unsigned mask : Subsets(blocks)) {
        std::string mixed = inode.data;
        for (std::size_t b = 0; b < blocks; ++b) {
          if ((mask & (1u << b)) != 0) continue;
          const std::size_t at = b * options_.block;
          const std::size_t length = std::min(options_.block, mixed.size() - at);
          std::string old = inode.durable.size() > at ? inode.durable.substr(at, length) : "";
          old.resize(length, '\0');
          mixed.replace(at, length, old);
        }
        options.push_back(mixed);
      }
    }
    std::sort(options.begin(), options.end());
    options.erase(std::unique(options.begin(), options.end()), options.end());
    contents.push_back(options);
    metas.push_back(inode.meta == inode.durable_meta ? std::vector<Meta>{inode.meta}
                                                     : std::vector<Meta>{inode.durable_meta,
                                                                         inode.meta});
  }

  Disk disk;
  for (const auto& [path, names] : entries) {
    const Directory& directory = directories_.at(path);
    disk.folders[path] = Disk::Folder{directory.owner, directory.mode, names};
  }
  std::function<void(std::size_t)> choose = [&](std::size_t index) {
    if (index == reachable.size()) {
      if (seen->insert(disk.Canonical()).second) states->push_back(disk);
      return;
    }
    const Inode& inode = inodes_.at(reachable[index]);
    for (const std::string& content : contents[index]) {
      for (const Meta& meta : metas[index]) {
        disk.files[reachable[index]] =
            Disk::File{inode.kind, content, meta.owner, meta.group, meta.mode, meta.attributes};
        choose(index + 1);
      }
    }
  };
  choose(0);
}

}  // namespace testing_support
