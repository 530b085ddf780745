// Which files a run may use. A data file's name may be a link, and a link or
// a directory that another user can change could be made to lead anywhere,
// the user's own private files included. So a name is resolved from the
// root down, one directory at a time, each opened without following a link
// and checked; a link is read and its target resolved the same way. Every
// later call works in the checked directory's open handle, so that a
// directory swapped on the path afterwards changes nothing, and an opened
// file is proven to be the one that was checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace store {

// 0 when a file may be used: a regular file of the user or root. Else what a
// refusal reports: EACCES for another user's, EISDIR for a directory, ENXIO
// for anything else (a FIFO, a device).
int Refusal(const platform::FileStatus& status, std::uint32_t user);

// Whether no other user than root can change what a link says or what a
// directory holds: it is the user's or root's, and a directory that its
// group or others may write has the sticky bit. A directory only its group
// may write is left to ChangeableBy, which asks who is in the group.
bool Unchangeable(const platform::FileStatus& status, std::uint32_t user);

// Why another user than root could change what a link says or what a
// directory holds ("is another user's", "is writable by its group"), or
// empty when none can. A group that may write a directory is harmless when
// the user is its only member, as with a group of the user's own.
std::string ChangeableBy(platform::FileSystem& files, const platform::FileStatus& status,
                         std::uint32_t user);

// A directory that was checked, open for every later call in it. Closed with
// the last copy of the ResolvedFile that holds it.
class CheckedDirectory {
 public:
  CheckedDirectory(platform::FileSystem& files, int handle, std::string path)
      : files_(files), handle_(handle), path_(std::move(path)) {}
  ~CheckedDirectory() { files_.Close(handle_); }
  CheckedDirectory(const CheckedDirectory&) = delete;
  CheckedDirectory& operator=(const CheckedDirectory&) = delete;

  int handle() const { return handle_; }
  // Where it was found, for messages.
  const std::string& path() const { return path_; }

 private:
  platform::FileSystem& files_;
  int handle_;
  std::string path_;
};

// The file a name leads to.
struct ResolvedFile {
  // The checked directory it is in, and its entry there.
  std::shared_ptr<const CheckedDirectory> directory;
  std::string name;
  std::string path;  // absolute, links followed, for messages
  bool exists = false;
  platform::FileStatus status;  // the file's, when it exists

  int at() const { return directory ? directory->handle() : platform::kCurrentDirectory; }
};

// Resolves name (relative to the current directory, or absolute) from the
// root down. A link or a directory on the way that another user could
// change, or a file that may not be used, is EACCES (or Refusal's answer)
// and *why says what and why ("the directory /home/u is writable by its
// group"); a link that leads nowhere is ELOOP, so that nothing is made where
// it points. Nothing there at the end is no failure: exists is false, and
// the directory is the checked one to make it in.
int Resolve(platform::FileSystem& files, const std::string& name, ResolvedFile* resolved,
            std::string* why = nullptr);

// Resolves the directory at path as Resolve does each on the way.
int ResolveDirectory(platform::FileSystem& files, const std::string& path,
                     std::shared_ptr<const CheckedDirectory>* directory,
                     std::string* why = nullptr);

// Resolves name and opens the file it leads to; the name refers to nothing:
// ENOENT. The file opened is the one checked, or EACCES.
int OpenChecked(platform::FileSystem& files, const std::string& name, platform::Access access,
                ResolvedFile* resolved, int* handle, std::string* why = nullptr);

// Opens the file that *resolved, name's resolution, was found to be, as it
// is now; one gone or replaced since has name resolved again. As
// OpenChecked, after its own resolution.
int OpenFound(platform::FileSystem& files, const std::string& name, platform::Access access,
              ResolvedFile* resolved, int* handle, std::string* why = nullptr);

// Opens again the file that file was found to be, in its checked directory;
// EACCES when another file has taken the name since.
int OpenResolved(platform::FileSystem& files, const ResolvedFile& file, platform::Access access,
                 int* handle);

}  // namespace store
