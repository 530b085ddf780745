// Which files a run may use. A data file's name may be a link, and a link or
// a directory that another user can change could be made to lead anywhere,
// the user's own private files included. So the name is followed one link at
// a time, every link and every directory on the way checked, and an opened
// file is proven to be the one that was checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace store {

// 0 when a file may be used: a regular file of the user or root. Else what a
// refusal reports: EACCES for another user's, EISDIR for a directory, ENXIO
// for anything else (a FIFO, a device).
int Refusal(const platform::FileStatus& status, std::uint32_t user);

// Whether no other user than root can change what a link says or what a
// directory holds: it is the user's or root's, and a directory that its
// group or others may write has the sticky bit.
bool Unchangeable(const platform::FileStatus& status, std::uint32_t user);

// A directory that was checked, open for every later call in it, so that
// what happens to its path afterwards changes nothing. Closed with the last
// copy of the ResolvedFile that holds it.
class CheckedDirectory {
 public:
  CheckedDirectory(platform::FileSystem& files, int handle) : files_(files), handle_(handle) {}
  ~CheckedDirectory() { files_.Close(handle_); }
  CheckedDirectory(const CheckedDirectory&) = delete;
  CheckedDirectory& operator=(const CheckedDirectory&) = delete;

  int handle() const { return handle_; }

 private:
  platform::FileSystem& files_;
  int handle_;
};

// The file a name leads to.
struct ResolvedFile {
  // The directory it is in, and its entry there.
  std::shared_ptr<const CheckedDirectory> directory;
  std::string name;
  std::string path;  // links followed, for messages; the name itself when nothing is there
  bool exists = false;
  platform::FileStatus status;  // the file's, when it exists

  // The handle to look name up in.
  int at() const { return directory ? directory->handle() : platform::kCurrentDirectory; }
};

// Follows name one link at a time. A link or a directory on the way that
// another user could change is EACCES, a link that leads nowhere ELOOP, so
// that nothing is made where it points. The file found must pass Refusal.
int Resolve(platform::FileSystem& files, const std::string& name, ResolvedFile* resolved);

// Resolves name and opens the file it leads to; the name refers to nothing:
// ENOENT. The file opened is the one checked, or EACCES.
int OpenChecked(platform::FileSystem& files, const std::string& name, platform::Access access,
                ResolvedFile* resolved, int* handle);

// Opens again the file that file was found to be, in its checked directory;
// EACCES when another file has taken the name since.
int OpenResolved(platform::FileSystem& files, const ResolvedFile& file, platform::Access access,
                 int* handle);

std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);
// name in directory, as DirectoryOf gives it ("." for the current one).
std::string PathIn(const std::string& directory, const std::string& name);

}  // namespace store
