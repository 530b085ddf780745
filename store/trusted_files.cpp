#include "store/trusted_files.h"

#include <errno.h>

namespace store {

namespace {

using platform::FileKind;
using platform::FileStatus;

constexpr int kMaxLinks = 40;  // as the kernel follows at most
// The same name replaced by another run's write between the check and the
// open gives one more try; an attacker racing it gains nothing by that.
constexpr int kOpenTries = 3;
constexpr std::uint32_t kOthersMayWrite = 0022;
constexpr std::uint32_t kSticky = 01000;

bool OwnedByUserOrRoot(const FileStatus& status, std::uint32_t user) {
  return status.owner == user || status.owner == 0;
}

// Where a link's target lies, seen from the directory of the link.
std::string Follow(const std::string& link, const std::string& target) {
  if (target.starts_with("/")) return target;
  return PathIn(DirectoryOf(link), target);
}

int CheckDirectoryOf(platform::FileSystem& files, const std::string& path, std::uint32_t user) {
  FileStatus directory;
  if (int error = files.Status(platform::kCurrentDirectory, DirectoryOf(path), &directory);
      error != 0)
    return error;
  // A link as a directory on the way is followed by the system, unchecked.
  if (directory.kind == FileKind::kLink) {
    std::string target;
    if (int error = files.ReadLink(platform::kCurrentDirectory, DirectoryOf(path), &target);
        error != 0)
      return error;
    if (!Unchangeable(directory, user)) return EACCES;
    FileStatus followed;
    const std::string where = Follow(DirectoryOf(path), target);
    if (int error = files.Status(platform::kCurrentDirectory, where, &followed); error != 0)
      return error;
    return Unchangeable(followed, user) ? 0 : EACCES;
  }
  return Unchangeable(directory, user) ? 0 : EACCES;
}

int Anchor(platform::FileSystem& files, const std::string& path, bool exists,
           const FileStatus& status, ResolvedFile* resolved) {
  int handle = -1;
  if (int error = files.OpenDirectory(platform::kCurrentDirectory, DirectoryOf(path), &handle);
      error != 0)
    return error;
  *resolved = ResolvedFile{std::make_shared<const CheckedDirectory>(files, handle), NameOf(path),
                           path, exists, status};
  return 0;
}

bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string PathIn(const std::string& directory, const std::string& name) {
  return directory == "." ? name : directory + "/" + name;
}

int Refusal(const FileStatus& status, std::uint32_t user) {
  if (!OwnedByUserOrRoot(status, user)) return EACCES;
  if (status.kind == FileKind::kRegular) return 0;
  return status.kind == FileKind::kDirectory ? EISDIR : ENXIO;
}

bool Unchangeable(const FileStatus& status, std::uint32_t user) {
  if (!OwnedByUserOrRoot(status, user)) return false;
  if (status.kind != FileKind::kDirectory) return true;
  return (status.mode & kOthersMayWrite) == 0 || (status.mode & kSticky) != 0;
}

int Resolve(platform::FileSystem& files, const std::string& name, ResolvedFile* resolved) {
  const std::uint32_t user = files.UserId();
  std::string path = name;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    FileStatus status;
    if (int error = files.Status(platform::kCurrentDirectory, path, &status); error != 0) {
      if (hop > 0) return error == ENOENT || error == ENOTDIR ? ELOOP : error;
      if (error != ENOENT) return error;
      // Nothing to trust yet; whoever makes it there checks the directory.
      return Anchor(files, path, false, {}, resolved);
    }
    if (int error = CheckDirectoryOf(files, path, user); error != 0) return error;
    if (status.kind != FileKind::kLink) {
      if (int error = Refusal(status, user); error != 0) return error;
      return Anchor(files, path, true, status, resolved);
    }
    if (!Unchangeable(status, user)) return EACCES;
    std::string target;
    if (int error = files.ReadLink(platform::kCurrentDirectory, path, &target); error != 0)
      return error;
    path = Follow(path, target);
  }
  return ELOOP;
}

int OpenResolved(platform::FileSystem& files, const ResolvedFile& file, platform::Access access,
                 int* handle) {
  int opened = -1;
  if (int error = files.Open(file.at(), file.name, access, &opened); error != 0) return error;
  FileStatus status;
  int error = files.StatusOf(opened, &status);
  if (error == 0 && !SameFile(status, file.status)) error = EACCES;
  if (error != 0) {
    files.Close(opened);
    return error;
  }
  *handle = opened;
  return 0;
}

int OpenChecked(platform::FileSystem& files, const std::string& name, platform::Access access,
                ResolvedFile* resolved, int* handle) {
  for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
    if (int error = Resolve(files, name, resolved); error != 0) return error;
    if (!resolved->exists) return ENOENT;
    int opened = -1;
    if (int error = files.Open(resolved->at(), resolved->name, access, &opened); error != 0) {
      // Gone or replaced since it was looked at: look again.
      if (error == ENOENT && attempt < kOpenTries) continue;
      return error;
    }
    FileStatus status;
    int error = files.StatusOf(opened, &status);
    if (error == 0 && SameFile(status, resolved->status)) {
      resolved->status = status;
      *handle = opened;
      return 0;
    }
    files.Close(opened);
    if (error != 0) return error;
  }
  return EACCES;
}

}  // namespace store
