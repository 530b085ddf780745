#include "store/reminder_file.h"

#include <errno.h>

#include <cstdint>
#include <optional>
#include "console/source_location.h"

#include "console/failure.h"
#include "platform/services.h"
#include "store/file_errors.h"

namespace store {

namespace {

using platform::Access;

platform::FileSystem& Files() { return platform::InstalledFileSystem(); }

// The data file while one operation works on it. Close reports a failed
// close; leaving by a failure closes it quietly.
class OpenFile {
 public:
  explicit OpenFile(int handle) : handle_(handle) {}
  OpenFile(OpenFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  ~OpenFile() {
    if (handle_ >= 0) Files().Close(handle_);
  }

  int handle() const { return handle_; }

  // A close can bring a delayed error of the work before it, so it is read
  // as that work's failure.
  void Close(FileOperation work, console::SourceLocation where = console::SourceLocation::current()) {
    int handle = handle_;
    handle_ = -1;
    if (int error = Files().Close(handle); error != 0) FailFileOperation(work, error, where);
  }

 private:
  int handle_;
};

// The lock that every writing run holds from its read to its write, and
// never while the user is asked for anything.
class WriterLock {
 public:
  WriterLock() {
    if (int error = Files().Lock(kDataFileName, &handle_); error != 0)
      FailFileOperation(FileOperation::kOpen, error);
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  ~WriterLock() { Files().Close(handle_); }

 private:
  int handle_ = -1;
};

// Exclusively: a file that another run made meanwhile is left to the open
// that follows, which checks it as any other.
void CreateEmptyDataFile() {
  int handle = -1;
  int error = Files().Open(kDataFileName, Access::kReadWrite, /*create=*/true, &handle);
  if (error == EEXIST) return;
  if (error != 0) FailFileOperation(FileOperation::kCreate, error);
  OpenFile(handle).Close(FileOperation::kCreate);
}

// Read-write, else write-only, else read-only, so that a file that may only
// be read still loads. Nothing when the file is absent.
std::optional<OpenFile> OpenExistingDataFile() {
  int error = 0;
  for (Access access : {Access::kReadWrite, Access::kWriteOnly, Access::kReadOnly}) {
    int handle = -1;
    error = Files().Open(kDataFileName, access, /*create=*/false, &handle);
    if (error == 0) return OpenFile(handle);
    if (error == ENOENT) return std::nullopt;
    if (!RefusesAccess(error)) break;
  }
  FailFileOperation(FileOperation::kOpen, error);
}

// The open rule: an absent file is created empty, closed and opened again.
OpenFile OpenDataFile() {
  if (std::optional<OpenFile> file = OpenExistingDataFile()) return std::move(*file);
  CreateEmptyDataFile();
  if (std::optional<OpenFile> file = OpenExistingDataFile()) return std::move(*file);
  FailFileOperation(FileOperation::kOpen, ENOENT);
}

// A writer's open: the file must be there still.
OpenFile OpenPresentDataFile() {
  if (std::optional<OpenFile> file = OpenExistingDataFile()) return std::move(*file);
  console::Fail(console::kFileNotFound);
}

std::int64_t SizeOf(const OpenFile& file) {
  std::int64_t size = 0;
  if (int error = Files().Size(file.handle(), &size); error != 0)
    FailFileOperation(FileOperation::kRead, error);
  return size;
}

// All of the file's bytes, and the file closed.
Text ReadWhole(OpenFile file) {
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

enum class Tail { kKept, kDropped };
enum class Absent { kCreated, kFails };

// The one way the file is written: under the lock, change makes the new
// content from the file as it is now, and that takes the file's place whole.
void WriteDataFile(const std::function<Text(const Text& now)>& change, Tail tail, Absent absent) {
  const WriterLock lock;
  const Text now = ReadWhole(absent == Absent::kCreated ? OpenDataFile() : OpenPresentDataFile());
  Text content = change(now);
  if (tail == Tail::kKept && content.size() < now.size()) content += now.substr(content.size());
  if (int error = Files().ReplaceWhole(kDataFileName, content); error != 0)
    FailFileOperation(FileOperation::kWrite, error);
}

}  // namespace

std::int64_t ProbeDataFile() {
  OpenFile file = OpenDataFile();
  std::int64_t length = SizeOf(file);
  file.Close(FileOperation::kRead);
  return length;
}

Text LoadDataFile() { return ReadWhole(OpenDataFile()); }

void SaveDataFile(const Text& content) {
  WriteDataFile([&content](const Text&) { return content; }, Tail::kKept, Absent::kCreated);
}

void DeleteDataFile() {
  if (int error = Files().Remove(kDataFileName); error != 0)
    FailFileOperation(FileOperation::kDelete, error);
}

void UseRootDataFile() {
  {
    // Only while it is still empty: another run may have given it content
    // since the probe.
    const WriterLock lock;
    if (std::optional<OpenFile> file = OpenExistingDataFile()) {
      const bool empty = SizeOf(*file) == 0;
      file->Close(FileOperation::kRead);
      if (empty) DeleteDataFile();
    }
  }
  if (int error = Files().ChangeDirectory(Files().RootDirectory()); error != 0)
    FailFileOperation(FileOperation::kChangeDirectory, error);
}

void InitialiseDataFile(const DueHeader& header) {
  SaveDataFile(EncodeTriple(header.backup) + EncodeTriple(header.defrag));
}

void UpdateDataFile(const std::function<Text(const Text& now)>& change) {
  WriteDataFile(change, Tail::kKept, Absent::kFails);
}

void RewriteDataFile(const std::function<Text(const Text& now)>& change) {
  WriteDataFile(change, Tail::kDropped, Absent::kFails);
}

}  // namespace store
