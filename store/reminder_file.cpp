#include "store/reminder_file.h"

#include <errno.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "console/failure.h"
#include "console/source_location.h"
#include "platform/services.h"
#include "store/file_errors.h"
#include "store/file_replacement.h"
#include "store/journal.h"
#include "store/temporaries.h"
#include "store/trusted_files.h"
#include "store/writer_lock.h"

namespace store {

namespace {

using platform::Access;

platform::FileSystem& Files() { return platform::InstalledFileSystem(); }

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

// Whether anything, a link leading nowhere included, has the data file's
// name here.
bool NameTaken() {
  platform::FileStatus status;
  return Files().Status(platform::kCurrentDirectory, kDataFileName, &status) != ENOENT;
}

ResolvedFile ResolvedDataFile() {
  ResolvedFile file;
  if (int error = Resolve(Files(), kDataFileName, &file); error != 0)
    FailFileOperation(FileOperation::kOpen, error, kDataFileName);
  return file;
}

// Read-only: a run opens the file for writing only once it writes. Nothing
// when the file is absent.
std::optional<OpenFile> OpenExistingDataFile() {
  int handle = -1;
  ResolvedFile file;
  const int error = OpenChecked(Files(), kDataFileName, Access::kReadOnly, &file, &handle);
  if (error == 0) return OpenFile(handle, std::move(file));
  if (error == ENOENT) return std::nullopt;
  FailFileOperation(FileOperation::kOpen, error, kDataFileName);
}

std::int64_t SizeOf(const OpenFile& file) {
  platform::FileStatus status;
  if (int error = Files().StatusOf(file.handle(), &status); error != 0)
    FailFileOperation(FileOperation::kRead, error, file.file().path);
  return status.size;
}

// All of the file's bytes.
Text ReadWhole(const OpenFile& file) {
  std::int64_t length = SizeOf(file);
  // The content's length is a 16-bit count.
  if (length > console::kMaxTextLength)
    FailOnFile(console::kOverflow, file.file().path, "over 32,767 bytes");
  Text content(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    std::size_t got = 0;
    if (int error = Files().ReadAt(file.handle(), static_cast<std::int64_t>(done),
                                   content.data() + done, content.size() - done, &got);
        error != 0)
      FailFileOperation(FileOperation::kRead, error, file.file().path);
    if (got == 0) break;  // shortened since its size was taken
    done += got;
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
  const Text now = file ? ReadWhole(*file) : Text();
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

// Whether the current directory is the one that stands for the root.
bool InRootDirectory() {
  platform::FileStatus here;
  platform::FileStatus root;
  return Files().Status(platform::kCurrentDirectory, ".", &here) == 0 &&
         Files().Status(platform::kCurrentDirectory, Files().RootDirectory(), &root) == 0 &&
         here.device == root.device && here.inode == root.inode;
}

void DeleteIfEmpty() {
  const ResolvedFile file = ResolvedDataFile();
  if (!file.exists || file.status.size != 0) return;
  // Another run may have removed it first.
  if (int error = Files().Remove(platform::kCurrentDirectory, kDataFileName);
      error != 0 && error != ENOENT)
    FailFileOperation(FileOperation::kDelete, error, kDataFileName);
}

}  // namespace

std::int64_t ProbeDataFile() {
  // Nothing is made here: an absent file is a first run as an empty one is,
  // and a file the probe made would only be removed again.
  const ResolvedFile file = ResolvedDataFile();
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
  if (int error = Files().Remove(platform::kCurrentDirectory, kDataFileName); error != 0)
    FailFileOperation(FileOperation::kDelete, error, kDataFileName);
}

void UseRootDataFile() {
  if (NameTaken()) {
    const ResolvedFile file = ResolvedDataFile();
    // Only while it is still empty: in the root directory itself, another
    // run may have given it content since the probe. Anywhere else no run
    // writes an empty file, and no lock file is left there.
    std::optional<WriterLock> lock;
    if (InRootDirectory()) lock.emplace(file);
    DeleteIfEmpty();
  }
  int root = -1;
  int error = Files().OpenDirectory(platform::kCurrentDirectory, Files().RootDirectory(), &root);
  if (error == 0) error = Files().ChangeDirectory(root);
  if (root >= 0) Files().Close(root);
  if (error != 0)
    FailFileOperation(FileOperation::kChangeDirectory, error, Files().RootDirectory());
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
