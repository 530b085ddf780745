#include "store/held_file.h"

#include <errno.h>

#include <cstdlib>
#include <sstream>
#include <utility>

#include "store/files.h"

namespace store {

namespace {

constexpr std::uint32_t kOwnerOnly = 0600;
constexpr std::size_t kLongestLine = 512;
// Far longer than any run holds the lock: it writes, and never waits for
// the user meanwhile.
constexpr int kUnknownHolderMs = 10000;
constexpr const char* kMark = "pelmo-held";

// The file's first kLongestLine bytes and its inode; the user's own only.
int ReadHeld(int directory, const std::string& name, std::string* line, std::uint64_t* inode) {
  int handle = -1;
  if (int error = Files().Open(directory, name, platform::Access::kReadOnly, &handle); error != 0)
    return error;
  platform::FileStatus status;
  int error = Files().StatusOf(handle, &status);
  if (error == 0 && status.owner != Files().UserId()) error = EACCES;
  std::string bytes(kLongestLine, '\0');
  std::size_t done = 0;
  if (error == 0) error = Files().ReadAt(handle, 0, bytes.data(), bytes.size(), &done);
  Files().Close(handle);
  bytes.resize(done);
  *line = bytes;
  *inode = status.inode;
  return error;
}

}  // namespace

std::string HeldFileLine(const platform::RunName& run) {
  std::ostringstream line;
  line << kMark << " host=" << run.host << " boot=" << run.boot << " ns=" << run.namespace_
       << " pid=" << run.process << " start=" << run.start << "\n";
  return line.str();
}

Holder HolderOf(const std::string& line, platform::FileSystem& files) {
  // Whole, or it may be one its maker had not finished, or a power loss cut.
  if (line.empty() || line.back() != '\n' || !line.starts_with(kMark)) return Holder::kUnknown;
  platform::RunName named;
  std::istringstream fields(line.substr(std::string(kMark).size()));
  for (std::string field; fields >> field;) {
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) return Holder::kUnknown;
    const std::string key = field.substr(0, equals);
    const std::string value = field.substr(equals + 1);
    if (key == "host") named.host = value;
    if (key == "boot") named.boot = value;
    if (key == "ns") named.namespace_ = value;
    if (key == "pid") named.process = std::atoi(value.c_str());
    if (key == "start") named.start = std::strtoull(value.c_str(), nullptr, 10);
  }
  const platform::RunName here = files.ThisRun();
  if (named.process <= 0 || named.host != here.host || named.boot != here.boot ||
      named.namespace_ != here.namespace_)
    return Holder::kUnknown;
  // A number another process took since is no holder either.
  return files.ProcessStart(named.process) == named.start ? Holder::kAlive : Holder::kGone;
}

int HeldFile::Make() {
  int handle = -1;
  int error = Files().Create(directory_, name_, kOwnerOnly, &handle);
  if (error != 0) return error;
  const std::string line = HeldFileLine(Files().ThisRun());
  std::size_t done = 0;
  error = Files().WriteAt(handle, 0, line.data(), line.size(), &done);
  if (error == 0 && done != line.size()) error = ENOSPC;
  // Made to last: a power loss must not leave the lock's file without its
  // holder.
  if (error == 0) error = Files().Sync(handle);
  platform::FileStatus status;
  if (error == 0) error = Files().StatusOf(handle, &status);
  Files().Close(handle);
  if (error == 0) error = Files().SyncDirectory(directory_);
  if (error != 0) {
    Files().Remove(directory_, name_);
    return error;
  }
  made_ = status.inode;
  return 0;
}

// Under a guard made by an exclusive create, so that of the runs that
// found the same one stale only one takes it over: another that came later
// could otherwise remove the new one the first made.
int HeldFile::TakeOver(std::uint64_t inode, int waited_ms) {
  const std::string guard = name_ + "-taking";
  int handle = -1;
  int error = Files().Create(directory_, guard, kOwnerOnly, &handle);
  if (error == EEXIST) {
    // One whose run died taking over goes after the same while.
    platform::FileStatus status;
    if (Files().Status(directory_, guard, &status) != 0) return EWOULDBLOCK;
    if (status.inode != guard_inode_) {
      guard_inode_ = status.inode;
      guard_unchanged_ms_ = 0;
    } else if ((guard_unchanged_ms_ += waited_ms) >= kUnknownHolderMs) {
      Files().Remove(directory_, guard);
    }
    return EWOULDBLOCK;
  }
  if (error != 0) return error;
  Files().Close(handle);
  // Still the one found stale: a run that held it since has removed it.
  platform::FileStatus status;
  if (Files().Status(directory_, name_, &status) == 0 && status.inode == inode)
    Files().Remove(directory_, name_);
  error = Make();
  Files().Remove(directory_, guard);
  return error == EEXIST ? EWOULDBLOCK : error;
}

int HeldFile::Try(int waited_ms) {
  const int error = Make();
  if (error != EEXIST) return error;
  std::string line;
  std::uint64_t inode = 0;
  if (int refused = ReadHeld(directory_, name_, &line, &inode); refused != 0)
    return refused == ENOENT ? EWOULDBLOCK : refused;
  switch (HolderOf(line, Files())) {
    case Holder::kAlive:
      watched_inode_ = 0;
      return EWOULDBLOCK;
    case Holder::kGone:
      return TakeOver(inode, waited_ms);
    case Holder::kUnknown:
      break;
  }
  if (inode != watched_inode_ || line != watched_line_) {
    watched_inode_ = inode;
    watched_line_ = line;
    unchanged_ms_ = 0;
    return EWOULDBLOCK;
  }
  unchanged_ms_ += waited_ms;
  return unchanged_ms_ >= kUnknownHolderMs ? TakeOver(inode, waited_ms) : EWOULDBLOCK;
}

void HeldFile::Release() {
  platform::FileStatus status;
  if (made_ != 0 && Files().Status(directory_, name_, &status) == 0 && status.inode == made_)
    Files().Remove(directory_, name_);
  made_ = 0;
}

}  // namespace store
