/*
 * Turns a name into an open, checked directory plus an entry in it, then opens that entry and
 * compares it with what was checked. StartAt puts a Walk at the root or in the current directory,
 * and Follow takes the name's parts one by one, entering directories and splicing in link targets.
 * The Walk's stack of open directories is the shared state, and a ResolvedFile keeps the top one
 * open after the Walk is gone. OpenFound and OpenResolved both open through OpenIfSame; only
 * OpenFound resolves the name again when the entry has changed.
 */
#include "store/trusted_files.h"

#include <errno.h>

#include <deque>
#include <utility>
#include <vector>

namespace store {

namespace {

using platform::FileKind;
using platform::FileStatus;
using platform::FileSystem;

constexpr int kMaxLinks = 40;  // as the kernel follows at most
// The same name replaced by another run's write between the check and the
// open gives one more try; an attacker racing it gains nothing by that.
constexpr int kOpenTries = 3;
constexpr std::uint32_t kGroupMayWrite = 0020;
constexpr std::uint32_t kOthersMayWrite = 0002;
constexpr std::uint32_t kSticky = 01000;

bool OwnedByUserOrRoot(const FileStatus& status, std::uint32_t user) {
  return status.owner == user || status.owner == 0;
}

// An inode number is unique only within its device, so both must match.
bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Empty parts and "." are dropped, so "/a//./b/" gives a, b, and both "" and "/" give nothing.
// ".." is kept, because what it leads to depends on the links followed before it.
std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

// The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
std::string Joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// Only a refusal explained in words gets here; other errors leave *why as it was, so callers go by
// the returned code.
void Tell(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

// The directories from the root down to where a resolution stands, each
// open and checked.
class Walk {
 public:
  Walk(FileSystem& files, std::string* why) : files_(files), user_(files.UserId()), why_(why) {}

  // Has to succeed before Top, Down or Follow is used, as they need a directory on the stack.
  // Clearing the stack closes the directories that no ResolvedFile still holds.
  int Root() {
    stack_.clear();
    statuses_.clear();
    return Enter(platform::kCurrentDirectory, "/", "/");
  }
  // Into the directory name of the one the walk stands in.
  int Down(const std::string& name) { return Enter(Top()->handle(), name, PathOf(name)); }
  // Never above the root.
  void Up() {
    // Goes back to the parent already open and checked instead of opening "..", which could lead
    // elsewhere if the directory had been moved meanwhile.
    if (stack_.size() > 1) {
      stack_.pop_back();
      statuses_.pop_back();
    }
  }

  const std::shared_ptr<const CheckedDirectory>& Top() const { return stack_.back(); }
  // As it was when it was checked.
  const FileStatus& TopStatus() const { return statuses_.back(); }
  std::string PathOf(const std::string& name) const { return Joined(Top()->path(), name); }

  // Follows parts from where the walk stands; a link's target is resolved
  // the same way from its own directory. The last part names the file, or,
  // with into_last, one more directory to stand in.
  int Follow(std::deque<std::string> parts, bool into_last, ResolvedFile* resolved) {
    // *resolved is written only just before a return of 0, so after a failure it holds what it
    // held before.
    while (!parts.empty()) {
      const std::string part = std::move(parts.front());
      parts.pop_front();
      if (part == "..") {
        Up();
        continue;
      }
      // Worked out anew for each part: when a link is the last part, its target's parts join the
      // queue and the target's own last part becomes the last.
      const bool last = parts.empty();
      FileStatus status;
      if (int error = files_.Status(Top()->handle(), part, &status); error != 0) {
        // Nothing is made where a link points.
        if (hops_ > 0 && (error == ENOENT || error == ENOTDIR)) return ELOOP;
        if (error == ENOENT && last && !into_last) {
          *resolved = ResolvedFile{Top(), part, PathOf(part), false, {}};
          return 0;
        }
        return error;
      }
      if (status.kind == FileKind::kLink) {
        if (int error = ReadLinkAt(part, status, &parts); error != 0) return error;
        continue;
      }
      if (!last || into_last) {
        if (status.kind != FileKind::kDirectory) return hops_ > 0 ? ELOOP : ENOTDIR;
        // The status above was taken by name; Enter checks again on the opened handle, so what
        // counts is the directory actually entered.
        if (int error = Down(part); error != 0) return error;
        continue;
      }
      if (int error = Refusal(status, user_); error != 0) {
        Tell(why_, PathOf(part) + (error == EACCES   ? " is another user's"
                                   : error == EISDIR ? " is a directory"
                                                     : " is not a regular file"));
        return error;
      }
      *resolved = ResolvedFile{Top(), part, PathOf(part), true, status};
      return 0;
    }
    // The parts ran out without naming a file, as with "/", "." or "a/..": that is a directory.
    return into_last ? 0 : EISDIR;
  }

 private:
  int Enter(int at, const std::string& name, const std::string& path) {
    int handle = -1;
    if (int error = files_.OpenDirectory(at, name, &handle); error != 0) return error;
    // Owns the handle from here on, so that the early returns below close it.
    auto directory = std::make_shared<const CheckedDirectory>(files_, handle, path);
    FileStatus status;
    if (int error = files_.StatusOf(handle, &status); error != 0) return error;
    if (const std::string reason = ChangeableBy(files_, status, user_); !reason.empty()) {
      Tell(why_, "the directory " + path + " " + reason);
      return EACCES;
    }
    // Pushed only after the check has passed, and always as a pair, so that both vectors keep the
    // same length.
    stack_.push_back(std::move(directory));
    statuses_.push_back(status);
    return 0;
  }

  // The link's target goes before the parts still to follow.
  int ReadLinkAt(const std::string& name, const FileStatus& status,
                 std::deque<std::string>* parts) {
    if (const std::string reason = ChangeableBy(files_, status, user_); !reason.empty()) {
      Tell(why_, "the link " + PathOf(name) + " " + reason);
      return EACCES;
    }
    // The 40th link is still followed; the 41st gives ELOOP, which also ends a cycle of links.
    if (++hops_ > kMaxLinks) return ELOOP;
    std::string target;
    if (int error = files_.ReadLink(Top()->handle(), name, &target); error != 0) return error;
    if (target.empty()) return ENOENT;
    if (target.starts_with("/")) {
      if (int error = Root(); error != 0) return error;
    }
    // With the walk in /a, a link to "../b/c" and "d" still to follow, the parts become "..", "b",
    // "c", "d" and lead to /b/c/d.
    std::deque<std::string> followed = PartsOf(target);
    parts->insert(parts->begin(), followed.begin(), followed.end());
    return 0;
  }

  FileSystem& files_;
  std::uint32_t user_;
  std::string* why_;
  std::vector<std::shared_ptr<const CheckedDirectory>> stack_;
  std::vector<FileStatus> statuses_;
  // Counts over the whole walk, the way to the current directory included; Root does not reset it,
  // or a cycle of absolute links would never end.
  int hops_ = 0;
};

// Stands the walk in the current directory, reached from the root by the
// path the system gives for it, and proven to be the same directory.
int FromCurrentDirectory(FileSystem& files, Walk& walk, std::string* why) {
  std::string path;
  if (int error = files.CurrentDirectory(&path); error != 0) return error;
  if (int error = walk.Root(); error != 0) return error;
  ResolvedFile unused;
  if (int error = walk.Follow(PartsOf(path), true, &unused); error != 0) return error;
  FileStatus here;
  if (int error = files.Status(platform::kCurrentDirectory, ".", &here); error != 0) return error;
  // The path is only text and may by now lead to another directory; comparing it with "." shows
  // whether the walk stands where the process does.
  if (!SameFile(here, walk.TopStatus())) {
    Tell(why, "the current directory is no longer " + path);
    return EACCES;
  }
  return 0;
}

int StartAt(FileSystem& files, const std::string& name, Walk& walk, std::string* why) {
  if (name.starts_with("/")) return walk.Root();
  return FromCurrentDirectory(files, walk, why);
}

// What OpenIfSame says when another file has taken the name.
constexpr int kReplaced = ESTALE;

// *status as the file is now, opened.
int OpenIfSame(FileSystem& files, const ResolvedFile& file, platform::Access access, int* handle,
               FileStatus* status) {
  // *handle is set only on success; on any failure after the open, the new handle is closed here
  // and the caller has nothing to close.
  int opened = -1;
  if (int error = files.Open(file.at(), file.name, access, &opened); error != 0) return error;
  int error = files.StatusOf(opened, status);
  if (error == 0 && !SameFile(*status, file.status)) error = kReplaced;
  if (error != 0) {
    files.Close(opened);
    return error;
  }
  *handle = opened;
  return 0;
}

}  // namespace

// The owner is tested first, so another user's directory gives EACCES, not EISDIR.
int Refusal(const FileStatus& status, std::uint32_t user) {
  if (!OwnedByUserOrRoot(status, user)) return EACCES;
  if (status.kind == FileKind::kRegular) return 0;
  return status.kind == FileKind::kDirectory ? EISDIR : ENXIO;
}

bool Unchangeable(const FileStatus& status, std::uint32_t user) {
  if (!OwnedByUserOrRoot(status, user)) return false;
  if (status.kind != FileKind::kDirectory) return true;
  // In a sticky directory only an entry's owner, the directory's owner or root may rename or
  // remove it, so mode 01777 passes where 0777 does not. Others may still add entries there, which
  // is why each entry's own owner is checked too.
  return (status.mode & (kGroupMayWrite | kOthersMayWrite)) == 0 || (status.mode & kSticky) != 0;
}

std::string ChangeableBy(FileSystem& files, const FileStatus& status, std::uint32_t user) {
  if (!OwnedByUserOrRoot(status, user)) return "is another user's";
  if (Unchangeable(status, user)) return "";
  if ((status.mode & kOthersMayWrite) != 0) return "is writable by others";
  // Reached only for a directory without the sticky bit that its group, but not others, may write,
  // such as 0770. If the members cannot be read, or are not exactly this one user, it counts as
  // changeable.
  std::vector<std::uint32_t> members;
  if (files.GroupMembers(status.group, &members) == 0 &&
      members == std::vector<std::uint32_t>{user})
    return "";
  return "is writable by its group";
}

int Resolve(FileSystem& files, const std::string& name, ResolvedFile* resolved, std::string* why) {
  Walk walk(files, why);
  if (int error = StartAt(files, name, walk, why); error != 0) return error;
  return walk.Follow(PartsOf(name), false, resolved);
}

int ResolveDirectory(FileSystem& files, const std::string& path,
                     std::shared_ptr<const CheckedDirectory>* directory, std::string* why) {
  Walk walk(files, why);
  if (int error = StartAt(files, path, walk, why); error != 0) return error;
  ResolvedFile unused;
  if (int error = walk.Follow(PartsOf(path), true, &unused); error != 0) return error;
  *directory = walk.Top();
  return 0;
}

int OpenResolved(FileSystem& files, const ResolvedFile& file, platform::Access access,
                 int* handle) {
  FileStatus status;
  const int error = OpenIfSame(files, file, access, handle, &status);
  return error == kReplaced ? EACCES : error;
}

int OpenChecked(FileSystem& files, const std::string& name, platform::Access access,
                ResolvedFile* resolved, int* handle, std::string* why) {
  if (int error = Resolve(files, name, resolved, why); error != 0) return error;
  return OpenFound(files, name, access, resolved, handle, why);
}

int OpenFound(FileSystem& files, const std::string& name, platform::Access access,
              ResolvedFile* resolved, int* handle, std::string* why) {
  // Up to three opens with a new resolution between them. On the third, a replaced file ends as
  // EACCES with a reason, while another error is returned as it is.
  for (int attempt = 1;; ++attempt) {
    // Tested on each round, as a new resolution may find that the file is gone.
    if (!resolved->exists) return ENOENT;
    FileStatus status;
    const int error = OpenIfSame(files, *resolved, access, handle, &status);
    if (error == 0) {
      // The status from the opened handle replaces the one from resolving, as the same file may
      // have changed in between.
      resolved->status = status;
      return 0;
    }
    if (attempt == kOpenTries) {
      if (error != kReplaced) return error;
      break;
    }
    // Gone, replaced, or a link now, since it was looked at: look again.
    if (error != kReplaced && error != ENOENT && error != ELOOP) return error;
    if (int again = Resolve(files, name, resolved, why); again != 0) return again;
  }
  Tell(why, resolved->path + " was replaced while it was opened");
  return EACCES;
}

}  // namespace store
