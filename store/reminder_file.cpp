#include "store/reminder_file.h"

#include <errno.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "console/failure.h"
#include "console/source_location.h"
#include "platform/services.h"
#include "store/file_errors.h"
#include "store/file_replacement.h"
#include "store/notices.h"
#include "store/trusted_files.h"
#include "store/writer_lock.h"

namespace store {

namespace {

using platform::Access;

platform::FileSystem& Files() { return platform::InstalledFileSystem(); }

// The data file while one operation works on it. Close reports a failed
// close; leaving by a failure closes it quietly.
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
  // Gives the handle up without closing it.
  void Release() { handle_ = -1; }

  // A close can bring a delayed error of the work before it, so it is read
  // as that work's failure.
  void Close(FileOperation work,
             console::SourceLocation where = console::SourceLocation::current()) {
    int handle = handle_;
    handle_ = -1;
    if (int error = Files().Close(handle); error != 0) FailFileOperation(work, error, where);
  }

 private:
  int handle_;
  ResolvedFile file_;
};

// The probe's open file, kept for the load that follows it in the same run
// so that a run opens the file once. No destructor: it is closed by the run.
struct KeptFile {
  int handle = -1;
  ResolvedFile file;
  platform::FileSystem* files = nullptr;
};
KeptFile kept;

// The kept file, when it was kept on this file system.
std::optional<OpenFile> TakeKeptFile() {
  if (kept.handle < 0) return std::nullopt;
  KeptFile taken = std::exchange(kept, KeptFile{});
  if (taken.files != &Files()) return std::nullopt;
  return OpenFile(taken.handle, std::move(taken.file));
}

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
// run fails, and stderr says what it was.
[[noreturn]] void FailDistrusted(FileOperation operation, int error, const std::string& why) {
  if (!why.empty()) AddNotice("pelmo: " + why);
  FailFileOperation(operation, error);
}

// Exclusively and never through a link, in the directory that was checked:
// a file that another run made meanwhile is left to the open that follows,
// which checks it as any other. False when the directory refuses it and
// refused says that is no failure.
bool CreateEmptyDataFile(Refused refused) {
  ResolvedFile target;
  std::string why;
  int error = Resolve(Files(), kDataFileName, &target, &why);
  if (error == EACCES && !why.empty() && refused == Refused::kCountsAsEmpty) {
    PassOver(why);
    return false;
  }
  if (error != 0) FailDistrusted(FileOperation::kCreate, error, why);
  if (target.exists) return true;
  int handle = -1;
  error = Files().Create(target.at(), target.name, 0666, &handle);
  if (error == EEXIST) return true;
  if (error != 0 && RefusesChange(error) && refused == Refused::kCountsAsEmpty) return false;
  if (error != 0) FailFileOperation(FileOperation::kCreate, error);
  if (int closed = Files().Close(handle); closed != 0)
    FailFileOperation(FileOperation::kCreate, closed);
  return true;
}

// Read-write, else write-only, else read-only, so that a file that may only
// be read still loads. Nothing when the file is absent, or, given distrust,
// when it may not be trusted: *distrust says why.
std::optional<OpenFile> OpenExistingDataFile(std::string* distrust = nullptr) {
  int error = 0;
  for (Access access : {Access::kReadWrite, Access::kWriteOnly, Access::kReadOnly}) {
    int handle = -1;
    ResolvedFile file;
    std::string why;
    error = OpenChecked(Files(), kDataFileName, access, &file, &handle, &why);
    if (error == 0) return OpenFile(handle, std::move(file));
    if (error == ENOENT) return std::nullopt;
    // Not the system's refusal of one access mode: no other mode helps.
    if (!why.empty()) {
      if (distrust == nullptr || error != EACCES) FailDistrusted(FileOperation::kOpen, error, why);
      *distrust = why;
      return std::nullopt;
    }
    if (!RefusesAccess(error)) break;
  }
  FailFileOperation(FileOperation::kOpen, error);
}

// The open rule: an absent file is created empty, closed and opened again.
std::optional<OpenFile> OpenDataFile(Refused refused = Refused::kFails) {
  std::string distrust;
  std::string* passed_over = refused == Refused::kCountsAsEmpty ? &distrust : nullptr;
  if (std::optional<OpenFile> file = OpenExistingDataFile(passed_over)) return file;
  if (!distrust.empty()) {
    PassOver(distrust);
    return std::nullopt;
  }
  if (!CreateEmptyDataFile(refused)) return std::nullopt;
  if (std::optional<OpenFile> file = OpenExistingDataFile()) return file;
  FailFileOperation(FileOperation::kOpen, ENOENT);
}

// A writer's open: the file must be there still.
OpenFile OpenPresentDataFile() {
  if (std::optional<OpenFile> file = OpenExistingDataFile()) return std::move(*file);
  console::Fail(console::kFileNotFound);
}

std::int64_t SizeOf(const OpenFile& file) {
  platform::FileStatus status;
  if (int error = Files().StatusOf(file.handle(), &status); error != 0)
    FailFileOperation(FileOperation::kRead, error);
  return status.size;
}

// All of the file's bytes, and the file closed.
Text ReadWhole(OpenFile& file) {
  std::int64_t length = SizeOf(file);
  // The content's length is a 16-bit count.
  if (length > console::kMaxTextLength) console::Fail(console::kOverflow);
  Text content(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    std::size_t got = 0;
    if (int error = Files().ReadAt(file.handle(), static_cast<std::int64_t>(done),
                                   content.data() + done, content.size() - done, &got);
        error != 0)
      FailFileOperation(FileOperation::kRead, error);
    if (got == 0) break;  // shortened since its size was taken
    done += got;
  }
  content.resize(done);
  file.Close(FileOperation::kRead);
  return content;
}

ResolvedFile ResolvedDataFile() {
  ResolvedFile file;
  std::string why;
  if (int error = Resolve(Files(), kDataFileName, &file, &why); error != 0)
    FailDistrusted(FileOperation::kOpen, error, why);
  return file;
}

enum class Tail { kKept, kDropped };
enum class Absent { kCreated, kFails };

// The one way the file is written: under the lock, change makes the new
// content from the file as it is now, and that takes the file's place whole.
void WriteDataFile(const std::function<Text(const Text& now)>& change, Tail tail, Absent absent) {
  const ResolvedFile target = ResolvedDataFile();
  const WriterLock lock(target);
  OpenFile file = absent == Absent::kCreated ? std::move(*OpenDataFile()) : OpenPresentDataFile();
  const ResolvedFile resolved = file.file();
  const Text now = ReadWhole(file);
  Text content = change(now);
  if (tail == Tail::kKept && content.size() < now.size()) content += now.substr(content.size());
  if (int error = ReplaceDataFile(resolved, now, content); error != 0)
    FailFileOperation(FileOperation::kWrite, error);
}

// The empty file that a probe found or made here goes, as a first run
// leaves none behind. Not a link, which stays as its user made it (the
// file it leads to is written through it where it serves), not one that may
// not be trusted, and none in the root directory, which the first run
// writes itself.
void RemoveEmptyDataFile() {
  if (InRootDirectory()) return;
  platform::FileStatus named;
  if (Files().Status(platform::kCurrentDirectory, kDataFileName, &named) != 0 ||
      named.kind != platform::FileKind::kRegular || named.size != 0)
    return;
  ResolvedFile file;
  if (Resolve(Files(), kDataFileName, &file) != 0 || !file.exists || file.status.size != 0) return;
  if (int error = Files().Remove(file.at(), file.name); error != 0)
    FailFileOperation(FileOperation::kDelete, error);
}

}  // namespace

std::int64_t ProbeDataFile(Refused refused, Kept keep) {
  CloseKeptFile();
  std::optional<OpenFile> file = OpenDataFile(refused);
  if (!file) return 0;
  // As the open that checked it has just seen it.
  const std::int64_t length = file->file().status.size;
  if (keep == Kept::kForTheLoad && length > 0) {
    // Without its directory, whose handle would outlive a file system that
    // a test replaces; the load needs the file alone.
    ResolvedFile kept_file = file->file();
    kept_file.directory.reset();
    kept = KeptFile{file->handle(), std::move(kept_file), &Files()};
    file->Release();
    return length;
  }
  file->Close(FileOperation::kRead);
  return length;
}

void CloseKeptFile() {
  if (std::optional<OpenFile> file = TakeKeptFile()) file->Close(FileOperation::kRead);
  kept = KeptFile{};
}

Text LoadDataFile() {
  if (std::optional<OpenFile> file = TakeKeptFile()) return ReadWhole(*file);
  std::optional<OpenFile> file = OpenDataFile();
  return ReadWhole(*file);
}

void SaveDataFile(const Text& content) {
  CloseKeptFile();
  WriteDataFile([&content](const Text&) { return content; }, Tail::kKept, Absent::kCreated);
}

void DeleteDataFile() {
  CloseKeptFile();
  std::shared_ptr<const CheckedDirectory> here;
  std::string why;
  int error = ResolveDirectory(Files(), ".", &here, &why);
  if (error != 0) FailDistrusted(FileOperation::kDelete, error, why);
  if (error = Files().Remove(here->handle(), kDataFileName); error != 0)
    FailFileOperation(FileOperation::kDelete, error);
}

void UseRootDataFile() {
  CloseKeptFile();
  RemoveEmptyDataFile();
  std::shared_ptr<const CheckedDirectory> root;
  std::string why;
  int error = ResolveDirectory(Files(), Files().RootDirectory(), &root, &why);
  if (error == 0) error = Files().ChangeDirectory(root->handle());
  if (error != 0) FailDistrusted(FileOperation::kChangeDirectory, error, why);
}

void InitialiseDataFile(const DueHeader& header) {
  SaveDataFile(EncodeTriple(header.backup) + EncodeTriple(header.defrag));
}

void CheckDataFileWritable() {
  CloseKeptFile();
  int handle = -1;
  ResolvedFile file;
  const int error = OpenChecked(Files(), kDataFileName, Access::kWriteOnly, &file, &handle);
  if (error == ENOENT) console::Fail(console::kFileNotFound);
  if (error != 0) FailFileOperation(FileOperation::kWrite, error);
  Files().Close(handle);
}

void UpdateDataFile(const std::function<Text(const Text& now)>& change) {
  CloseKeptFile();
  WriteDataFile(change, Tail::kKept, Absent::kFails);
}

void RewriteDataFile(const std::function<Text(const Text& now)>& change) {
  CloseKeptFile();
  WriteDataFile(change, Tail::kDropped, Absent::kFails);
}

}  // namespace store
