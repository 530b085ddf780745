#include "store/file_replacement.h"

#include <errno.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/file_errors.h"
#include "store/files.h"
#include "store/journal.h"
#include "store/temporaries.h"

namespace store {

namespace {

using platform::FileStatus;

constexpr std::uint32_t kPlainMode = 0666;

// Writes all of content from offset 0. A write that makes no progress counts
// as a full disk.
int WriteAll(int handle, const console::Text& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    std::size_t written = 0;
    if (int error = Files().WriteAt(handle, static_cast<std::int64_t>(done), content.data() + done,
                                    content.size() - done, &written);
        error != 0)
      return error;
    if (written == 0) return ENOSPC;
    done += written;
  }
  return 0;
}

// Security labels come from the directory's policy, not from the old file.
bool IsCopied(const std::string& attribute) { return !attribute.starts_with("security."); }

// The old file's owner, then its mode (a change of owner may clear set-id
// bits), then its attributes (an access list after the mode, which would
// change its mask). What the new file was given of its own, such as an
// access list from the directory's default one, goes first: the mode would
// open that list up until the old one took its place. Without an old file,
// what a plain create would give.
int TakeOver(int from, const FileStatus* old, int to) {
  if (old == nullptr) return Files().SetMode(to, kPlainMode & ~Files().CreationMask());
  FileStatus made;
  if (int error = Files().StatusOf(to, &made); error != 0) return error;
  if (made.owner != old->owner || made.group != old->group) {
    if (int error = Files().SetOwner(to, old->owner, old->group); error != 0) return error;
  }
  std::vector<std::string> names;
  if (int error = Files().AttributeNames(to, &names); error != 0) return error;
  for (const std::string& name : names) {
    if (!IsCopied(name)) continue;
    if (int error = Files().RemoveAttribute(to, name); error != 0 && error != ENODATA) return error;
  }
  if (int error = Files().SetMode(to, old->mode); error != 0) return error;
  if (int error = Files().AttributeNames(from, &names); error != 0) return error;
  for (const std::string& name : names) {
    if (!IsCopied(name)) continue;
    std::string value;
    if (int error = Files().GetAttribute(from, name, &value); error != 0) return error;
    if (int error = Files().SetAttribute(to, name, value); error != 0) return error;
  }
  return 0;
}

// A full disk: a change that does not grow the file needs no new room in
// the file itself.
bool FitsInPlace(int error, const FileStatus& old, const console::Text& content) {
  return (error == ENOSPC || error == EDQUOT) &&
         static_cast<std::int64_t>(content.size()) <= old.size;
}

enum class Outcome { kDone, kInPlace };

// The temporary's whole life; kInPlace when it could not be made or given
// the old file's owner, and nothing is left of it then.
int ThroughTemporary(const ResolvedFile& file, int old_handle, const FileStatus& old,
                     const console::Text& content, Outcome* outcome, bool* made) {
  *outcome = Outcome::kDone;
  std::string temporary;
  int handle = -1;
  int error = Files().CreateUnique(file.at(), TemporaryPrefix(file.name, Files().ProcessId()),
                                   &temporary, &handle);
  if (error != 0) {
    if ((RefusesChange(error) || FitsInPlace(error, old, content)) && old_handle >= 0)
      *outcome = Outcome::kInPlace;
    return error;
  }
  error = WriteAll(handle, content);
  if (error == 0) {
    error = TakeOver(old_handle, old_handle >= 0 ? &old : nullptr, handle);
    // Not the user's to give (another group, an attribute the file system
    // has no room for on a new file): the file itself keeps them.
    if ((RefusesChange(error) || error == ENOTSUP || error == EOPNOTSUPP) && old_handle >= 0)
      *outcome = Outcome::kInPlace;
  }
  if (error == 0) error = Files().Sync(handle);
  if (const int closed = Files().Close(handle); error == 0) error = closed;
  if (FitsInPlace(error, old, content) && old_handle >= 0) *outcome = Outcome::kInPlace;
  if (error == 0) error = Files().Rename(file.at(), temporary, file.name);
  // A mount point, such as a single file a container's volume binds, takes
  // no rename.
  if ((error == EBUSY || error == EXDEV) && old_handle >= 0) *outcome = Outcome::kInPlace;
  if (error != 0) {
    Files().Remove(file.at(), temporary);
    return error;
  }
  // The new content is in place; a failed sync still means it may not
  // survive a crash, so it is reported.
  *made = true;
  return Files().SyncDirectory(file.at());
}

}  // namespace

int ReplaceDataFile(const ResolvedFile& file, const console::Text& old,
                    const console::Text& content, bool* made) {
  *made = false;
  // Opened for writing as a write in place would be, so that a file that may
  // not be written is refused either way.
  int handle = -1;
  FileStatus status;
  if (file.exists) {
    if (int error = OpenResolved(Files(), file, platform::Access::kWriteOnly, &handle); error != 0)
      return error;
    if (int error = Files().StatusOf(handle, &status); error != 0) {
      Files().Close(handle);
      return error;
    }
    // Another link to it would keep the old content.
    if (status.links > 1) return WriteInPlace(file, handle, old, content, made);
  }
  Outcome outcome = Outcome::kDone;
  const int error = ThroughTemporary(file, handle, status, content, &outcome, made);
  if (outcome == Outcome::kInPlace) return WriteInPlace(file, handle, old, content, made);
  if (handle >= 0) Files().Close(handle);
  return error;
}

}  // namespace store
