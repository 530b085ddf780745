#include "store/held_file.h"

#include <errno.h>

#include <cctype>
#include <cstdlib>
#include <string>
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
// The file in the held directory that names its holder.
constexpr const char* kHolder = "holder";

// Where the file system makes no directory that a server decides (FAT has
// directories; an old version's plain file stands there).
bool NoDirectoriesHere(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// The first kLongestLine bytes of name in directory.
int ReadLine(int directory, const std::string& name, std::string* line) {
  int handle = -1;
  if (int error = Files().Open(directory, name, platform::Access::kReadOnly, &handle); error != 0)
    return error;
  std::string bytes(kLongestLine, '\0');
  std::size_t done = 0;
  const int error = Files().ReadAt(handle, 0, bytes.data(), bytes.size(), &done);
  Files().Close(handle);
  bytes.resize(done);
  *line = bytes;
  // Removed by its holder since the open: the client knows it by now only
  // as a handle the server has forgotten.
  return error == ESTALE ? ENOENT : error;
}

// What the held directory's holder file says, and the directory's inode; a
// plain file (where no directory could be made) says it itself. The user's
// own only. A directory whose holder file is not there yet says nothing.
int ReadHeld(int directory, const std::string& name, std::string* line, std::uint64_t* inode) {
  platform::FileStatus status;
  if (int error = Files().Status(directory, name, &status); error != 0) return error;
  if (status.owner != Files().UserId()) return EACCES;
  *inode = status.inode;
  line->clear();
  if (status.kind != platform::FileKind::kDirectory) return ReadLine(directory, name, line);
  int held = -1;
  if (int error = Files().OpenDirectory(directory, name, &held); error != 0) return error;
  const int error = ReadLine(held, kHolder, line);
  Files().Close(held);
  return error == ENOENT ? 0 : error;
}

// Writes text into a new file name in directory, synced.
int WriteNew(int directory, const std::string& name, const std::string& text) {
  int handle = -1;
  if (int error = Files().Create(directory, name, kOwnerOnly, &handle); error != 0) return error;
  std::size_t done = 0;
  int error = Files().WriteAt(handle, 0, text.data(), text.size(), &done);
  if (error == 0 && done != text.size()) error = ENOSPC;
  if (error == 0) error = Files().Sync(handle);
  Files().Close(handle);
  return error;
}

// The held directory, or file, gone, with what it holds.
void RemoveHeld(int directory, const std::string& name) {
  int held = -1;
  if (Files().OpenDirectory(directory, name, &held) != 0) {
    Files().Remove(directory, name);
    return;
  }
  Files().Remove(held, kHolder);
  Files().Close(held);
  Files().RemoveDirectory(directory, name);
}

// What a rename onto a held directory says while another's stands there:
// one that holds a file (ENOTEMPTY, or EEXIST), a plain file, or, through
// sshfs, the server's plain failure.
bool TakenAlready(int error) {
  return error == EEXIST || error == ENOTEMPTY || error == ENOTDIR || error == EISDIR ||
         error == EPERM;
}

// The directory this run makes whole before it renames it into place,
// named by all that tells runs apart: two pid namespaces, or two machines,
// may both have a process 5 that started in the same tick.
std::string OwnName(const std::string& name) {
  const platform::RunName run = Files().ThisRun();
  std::string own = name + "-new";
  for (const std::string& part : {run.host, run.boot, run.namespace_, std::to_string(run.process),
                                  std::to_string(run.start)}) {
    own += '-';
    for (const char c : part)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.') own += c;
  }
  return own;
}

// The run's own directory, made whole: its holder file written and synced.
int MakeOwn(int directory, const std::string& own, const std::string& text) {
  int error = Files().MakeDirectory(directory, own);
  if (error == EEXIST) {
    // This run's own, left by an earlier try that could not remove it.
    RemoveHeld(directory, own);
    error = Files().MakeDirectory(directory, own);
  }
  if (error != 0) return error;
  int held = -1;
  error = Files().OpenDirectory(directory, own, &held);
  if (error == 0) {
    error = WriteNew(held, kHolder, text);
    if (error == 0) error = Files().SyncDirectory(held);
    Files().Close(held);
  }
  if (error != 0) RemoveHeld(directory, own);
  return error;
}

// A directory with a file in it that names text, made whole under a name of
// this run's own, then renamed into place. The rename is the server's
// decision even through sshfs, whose exclusive creates are not, and it
// fails while another's directory holds its file. A mkdir in place would
// not do: the client refuses it itself while its cache still shows a held
// directory that another machine removed (sshfs keeps what it saw for 20
// s), and another run would see the directory before its holder file.
// Where no directory can be made, an exclusive create of a file. Made to
// last either way: a power loss must not lose a lock while it is held.
// *inode is the one made. Where kept is given, the own directory that
// another's held one kept out stays for the next try (*kept says so),
// which is then one rename.
int MakeExclusively(int directory, const std::string& name, const std::string& text,
                    std::uint64_t* inode, bool* kept = nullptr) {
  const std::string own = OwnName(name);
  const bool ready = kept != nullptr && *kept;
  if (kept != nullptr) *kept = false;
  int error = ready ? 0 : MakeOwn(directory, own, text);
  if (NoDirectoriesHere(error)) {
    platform::FileStatus there;
    if (Files().Status(directory, name, &there) == 0) return EEXIST;
    error = WriteNew(directory, name, text);
    if (error != 0 && error != EEXIST) RemoveHeld(directory, name);
  } else if (error == 0) {
    error = Files().Rename(directory, own, name);
    // The kept one removed meanwhile (by hand): made again at the next try.
    const bool own_gone = ready && error == ENOENT;
    if (own_gone || TakenAlready(error)) error = EEXIST;
    if (error == EEXIST && kept != nullptr && !own_gone)
      *kept = true;
    else if (error != 0 && !own_gone)
      RemoveHeld(directory, own);
  }
  if (error != 0) return error;
  platform::FileStatus status;
  error = Files().Status(directory, name, &status);
  if (error == 0) error = Files().SyncDirectory(directory);
  if (error != 0) {
    RemoveHeld(directory, name);
    return error;
  }
  if (inode != nullptr) *inode = status.inode;
  return 0;
}

}  // namespace

std::string HeldFileLine(const platform::RunName& run) {
  return std::string(kMark) + " host=" + run.host + " boot=" + run.boot + " ns=" + run.namespace_ +
         " pid=" + std::to_string(run.process) + " start=" + std::to_string(run.start) + "\n";
}

Holder HolderOf(const std::string& line, platform::FileSystem& files) {
  // Whole, or it may be one its maker had not finished, or a power loss cut.
  if (line.empty() || line.back() != '\n' || !line.starts_with(kMark)) return Holder::kUnknown;
  platform::RunName named;
  const std::string fields = line.substr(std::string(kMark).size());
  constexpr const char* kBlanks = " \t\n\v\f\r";
  for (std::size_t at = fields.find_first_not_of(kBlanks); at != std::string::npos;
       at = fields.find_first_not_of(kBlanks, at)) {
    const std::size_t end = fields.find_first_of(kBlanks, at);
    const std::string field = fields.substr(at, end == std::string::npos ? end : end - at);
    at = end;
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

HeldFile::~HeldFile() {
  if (own_kept_.value) RemoveHeld(directory_, OwnName(name_));
}

int HeldFile::Make() {
  made_line_ = HeldFileLine(Files().ThisRun());
  return MakeExclusively(directory_, name_, made_line_, &made_, &own_kept_.value);
}

// Under a guard made as the held file is, so that of the runs that found
// the same one stale only one takes it over: another that came later could
// otherwise remove the new one the first made.
int HeldFile::TakeOver(std::uint64_t inode, const std::string& line, int waited_ms) {
  const std::string guard = name_ + "-taking";
  int error = MakeExclusively(directory_, guard, "taking over\n", nullptr);
  if (error == EEXIST) {
    // One whose run died taking over goes after the same while.
    platform::FileStatus status;
    if (Files().Status(directory_, guard, &status) != 0) return EWOULDBLOCK;
    if (status.inode != guard_inode_) {
      guard_inode_ = status.inode;
      guard_unchanged_ms_ = 0;
    } else if ((guard_unchanged_ms_ += waited_ms) >= kUnknownHolderMs) {
      RemoveHeld(directory_, guard);
    }
    return EWOULDBLOCK;
  }
  if (error != 0) return error;
  // Still the one found stale: a run that held it since has removed it. Its
  // line tells, not its inode alone, which a network file system's client
  // may number by name, the same for the next holder's directory.
  std::string now;
  std::uint64_t now_inode = 0;
  if (ReadHeld(directory_, name_, &now, &now_inode) == 0 && now_inode == inode && now == line)
    RemoveHeld(directory_, name_);
  error = Make();
  RemoveHeld(directory_, guard);
  return error == EEXIST ? EWOULDBLOCK : error;
}

int HeldFile::Try(int waited_ms) {
  const int error = Make();
  if (error != EEXIST) return error;
  std::string line;
  std::uint64_t inode = 0;
  if (int refused = ReadHeld(directory_, name_, &line, &inode); refused != 0)
    return refused == ENOENT || refused == ESTALE ? EWOULDBLOCK : refused;
  switch (HolderOf(line, Files())) {
    case Holder::kAlive:
      watched_inode_ = 0;
      return EWOULDBLOCK;
    case Holder::kGone:
      return TakeOver(inode, line, waited_ms);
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
  return unchanged_ms_ >= kUnknownHolderMs ? TakeOver(inode, line, waited_ms) : EWOULDBLOCK;
}

void HeldFile::Release() {
  std::string line;
  std::uint64_t inode = 0;
  if (made_ != 0 && ReadHeld(directory_, name_, &line, &inode) == 0 && inode == made_ &&
      line == made_line_)
    RemoveHeld(directory_, name_);
  made_ = 0;
}

}  // namespace store
