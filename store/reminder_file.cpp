#include "store/reminder_file.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "console/failure.h"
#include "console/source_location.h"
#include "store/file_errors.h"
#include "store/file_replacement.h"
#include "store/files.h"
#include "store/journal.h"
#include "store/notices.h"
#include "store/temporaries.h"
#include "store/trusted_files.h"
#include "store/writer_lock.h"

namespace store {

namespace {

using platform::Access;

// The data file while one operation works on it, closed when it goes. Close
// reports a failed close; leaving by a failure closes it quietly.
class OpenFile {
 public:
  OpenFile(int handle, ResolvedFile file) : handle_(handle), file_(std::move(file)) {}
  OpenFile(OpenFile&& other) noexcept : handle_(other.handle_), file_(std::move(other.file_)) {
    other.handle_ = -1;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  ~OpenFile() {
    if (handle_ >= 0) Files().Close(handle_);
  }

  int handle() const { return handle_; }
  const ResolvedFile& file() const { return file_; }

  // A close can bring a delayed error of the work before it, so it is read
  // as that work's failure.
  void Close(FileOperation work,
             console::SourceLocation where = console::SourceLocation::current()) {
    int handle = handle_;
    handle_ = -1;
    if (int error = Files().Close(handle); error != 0)
      FailFileOperation(work, error, file_.path, where);
  }

 private:
  int handle_;
  ResolvedFile file_;
};

// Whether the current directory is the one that stands for the root.
bool InRootDirectory() {
  platform::FileStatus here;
  platform::FileStatus root;
  return Files().Status(platform::kCurrentDirectory, ".", &here) == 0 &&
         Files().Status(platform::kCurrentDirectory, Files().RootDirectory(), &root) == 0 &&
         here.device == root.device && here.inode == root.inode;
}

// A data file in the current directory that may not be trusted serves no
// more than an unwritable directory's: the run goes on to the home
// directory's, and says why on stderr.
void PassOver(const std::string& why) {
  // In the home directory itself, the failure that follows says why.
  if (InRootDirectory()) return;
  // Nothing named so here, nothing passed over: as in any directory that
  // takes no file, the home directory's serves without a word.
  platform::FileStatus named;
  if (Files().Status(platform::kCurrentDirectory, kDataFileName, &named) == ENOENT) return;
  AddNotice("pelmo: " + why + ": the data file of the home directory is used instead");
}

// A file operation refused because of what another user could change: the
// run fails, and its line on stderr says what it was.
[[noreturn]] void FailDistrusted(FileOperation operation, int error, const std::string& why,
                                 const std::string& file = kDataFileName) {
  if (why.empty()) FailFileOperation(operation, error, file);
  FailOnFile(FileErrorMessage(operation, error), file, why);
}

ResolvedFile ResolvedDataFile() {
  ResolvedFile file;
  std::string why;
  if (int error = Resolve(Files(), kDataFileName, &file, &why); error != 0)
    FailDistrusted(FileOperation::kOpen, error, why);
  return file;
}

// Read-only: a run opens the file for writing only once it writes. Nothing
// when the file is absent.
std::optional<OpenFile> OpenExistingDataFile() {
  int handle = -1;
  ResolvedFile file;
  std::string why;
  const int error = OpenChecked(Files(), kDataFileName, Access::kReadOnly, &file, &handle, &why);
  if (error == 0) return OpenFile(handle, std::move(file));
  if (error == ENOENT) return std::nullopt;
  FailDistrusted(FileOperation::kOpen, error, why);
}

// The file's status as its server has it, past what a network file
// system's client keeps: sshfs keeps what it saw of a name for 20 s,
// whatever another machine did to it since, and a read stops at the size
// kept. Setting the mode the file has, by name (a change by handle can
// crash sshfs), makes it drop what it kept and give the server's. A file
// the user does not own gives what the client has.
int StatusFromServer(const OpenFile& file, platform::FileStatus* status) {
  if (int error = Files().StatusOf(file.handle(), status); error != 0) return error;
  if (Files().SetModeOf(file.file().at(), file.file().name, status->mode) != 0) return 0;
  return Files().StatusOf(file.handle(), status);
}

std::int64_t SizeOf(const OpenFile& file, bool from_server) {
  platform::FileStatus status;
  const int error =
      from_server ? StatusFromServer(file, &status) : Files().StatusOf(file.handle(), &status);
  if (error != 0) FailFileOperation(FileOperation::kRead, error, file.file().path);
  return status.size;
}

// All of the file's bytes, read on to its end; its size asked of the server
// where from_server says that another machine may have written it.
Text ReadWhole(const OpenFile& file, bool from_server = false) {
  const std::int64_t length = SizeOf(file, from_server);
  // The content's length is a 16-bit count.
  const auto overflow = [&file] {
    FailOnFile(console::kOverflow, file.file().path, "over 32,767 bytes");
  };
  if (length > console::kMaxTextLength) overflow();
  // One byte more than it should hold, to see the end.
  Text content(static_cast<std::size_t>(length) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == content.size()) {
      if (content.size() > static_cast<std::size_t>(console::kMaxTextLength)) overflow();
      content.resize(std::min<std::size_t>(content.size() * 2, console::kMaxTextLength + 1));
    }
    std::size_t got = 0;
    const std::size_t asked = content.size() - done;
    if (int error = Files().ReadAt(file.handle(), static_cast<std::int64_t>(done),
                                   content.data() + done, asked, &got);
        error != 0)
      FailFileOperation(FileOperation::kRead, error, file.file().path);
    done += got;
    // Less than asked of a file is its end, wherever that is now.
    if (got < asked) break;
  }
  content.resize(done);
  return content;
}

// A write in place that did not end is undone first; under the lock.
void RollBackUnfinishedWrite(const ResolvedFile& file) {
  if (!JournalLeft(file)) return;
  if (int error = RollBack(file); error != 0)
    FailFileOperation(FileOperation::kWrite, error, JournalOf(file.path));
}

constexpr const char* kMayNotLast = "the change is made, but may not survive a power loss: ";

enum class Tail { kKept, kDropped };
enum class Absent { kCreated, kFails };

// The one way the file is written: under the lock, change makes the new
// content from the file as it is now, and that takes the file's place whole.
void WriteDataFile(const std::function<Text(const Text& now)>& change, Tail tail, Absent absent) {
  const ResolvedFile target = ResolvedDataFile();
  WriterLock lock(target);
  RollBackUnfinishedWrite(target);
  std::optional<OpenFile> file = OpenExistingDataFile();
  if (!file && absent == Absent::kFails)
    FailOnFile(console::kFileNotFound, target.path, "it was removed");
  const ResolvedFile resolved = file ? file->file() : ResolvedDataFile();
  if (file && resolved.status.links > 1) lock.AlsoLock(file->handle());
  const Text now = file ? ReadWhole(*file, lock.OnHeldFile()) : Text();
  Text content = change(now);
  if (tail == Tail::kKept && content.size() < now.size()) content += now.substr(content.size());
  if (lock.RunDiedWriting()) RemoveDeadTemporaries(Files(), resolved.at(), resolved.name);
  lock.MarkWriting(true);
  bool made = false;
  const int error = ReplaceDataFile(resolved, now, content, &made);
  // A failure may leave a temporary that its removal did not make durable.
  if (error == 0) {
    lock.MarkWriting(false);
    return;
  }
  if (made)
    FailOnFile(FileErrorMessage(FileOperation::kWrite, error), resolved.path,
               kMayNotLast + std::string(std::strerror(error)));
  // Out of descriptors while making the file is the create's own failure;
  // no room, at the create or at a write, is a full disk to the user.
  const bool creating = !resolved.exists && (error == EMFILE || error == ENFILE);
  FailFileOperation(creating ? FileOperation::kCreate : FileOperation::kWrite, error,
                    resolved.path);
}

// The empty file found here goes, as a first run leaves none behind. Not a
// link, which stays as its user made it (the file it leads to is written
// through it where it serves), not one that may not be trusted, and none in
// the root directory, which the first run writes itself. Another run may
// have removed it first.
void RemoveEmptyDataFile() {
  if (InRootDirectory()) return;
  platform::FileStatus named;
  if (Files().Status(platform::kCurrentDirectory, kDataFileName, &named) != 0 ||
      named.kind != platform::FileKind::kRegular || named.size != 0)
    return;
  ResolvedFile file;
  if (Resolve(Files(), kDataFileName, &file) != 0 || !file.exists || file.status.size != 0) return;
  if (int error = Files().Remove(file.at(), file.name); error != 0 && error != ENOENT)
    FailFileOperation(FileOperation::kDelete, error, file.path);
}

}  // namespace

std::int64_t ProbeDataFile(Refused refused) {
  // Nothing is made here: an absent file is a first run as an empty one is,
  // and a file the probe made would only be removed again.
  ResolvedFile file;
  std::string why;
  const int error = Resolve(Files(), kDataFileName, &file, &why);
  if (error == EACCES && !why.empty() && refused == Refused::kCountsAsEmpty) {
    PassOver(why);
    return 0;
  }
  if (error != 0) FailDistrusted(FileOperation::kOpen, error, why);
  return file.exists ? file.status.size : 0;
}

Text LoadDataFile() {
  const ResolvedFile target = ResolvedDataFile();
  if (target.exists && JournalLeft(target)) {
    const WriterLock lock(target);
    RollBackUnfinishedWrite(target);
  }
  std::optional<OpenFile> file = OpenExistingDataFile();
  if (!file) return Text();
  Text content = ReadWhole(*file);
  file->Close(FileOperation::kRead);
  return content;
}

void SaveDataFile(const Text& content) {
  WriteDataFile([&content](const Text&) { return content; }, Tail::kKept, Absent::kCreated);
}

void DeleteDataFile() {
  std::shared_ptr<const CheckedDirectory> here;
  std::string why;
  int error = ResolveDirectory(Files(), ".", &here, &why);
  if (error != 0) FailDistrusted(FileOperation::kDelete, error, why);
  if (error = Files().Remove(here->handle(), kDataFileName); error != 0)
    FailFileOperation(FileOperation::kDelete, error, kDataFileName);
}

void UseRootDataFile() {
  RemoveEmptyDataFile();
  std::shared_ptr<const CheckedDirectory> root;
  std::string why;
  int error = ResolveDirectory(Files(), Files().RootDirectory(), &root, &why);
  if (error == 0) error = Files().ChangeDirectory(root->handle());
  if (error != 0)
    FailDistrusted(FileOperation::kChangeDirectory, error, why, Files().RootDirectory());
}

void InitialiseDataFile(const DueHeader& header) {
  SaveDataFile(EncodeTriple(header.backup) + EncodeTriple(header.defrag));
}

void CheckDataFileWritable() {
  // Asked without an open, so that a run that writes nothing never opens
  // the file for writing.
  const ResolvedFile file = ResolvedDataFile();
  if (!file.exists) FailOnFile(console::kFileNotFound, file.path, "it was removed");
  if (int error = Files().MayWrite(file.at(), file.name); error != 0)
    FailFileOperation(FileOperation::kWrite, error, file.path);
}

void UpdateDataFile(const std::function<Text(const Text& now)>& change) {
  WriteDataFile(change, Tail::kKept, Absent::kFails);
}

void RewriteDataFile(const std::function<Text(const Text& now)>& change) {
  WriteDataFile(change, Tail::kDropped, Absent::kFails);
}

}  // namespace store
