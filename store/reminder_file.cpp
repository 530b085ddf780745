#include "store/reminder_file.h"

#include <errno.h>

#include <cstdint>
#include <source_location>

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
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (handle_ >= 0) Files().Close(handle_);
  }

  int handle() const { return handle_; }

  // A close can bring a delayed error of the work before it, so it is read
  // as that work's failure.
  void Close(FileOperation work, std::source_location where = std::source_location::current()) {
    int handle = handle_;
    handle_ = -1;
    if (int error = Files().Close(handle); error != 0) FailFileOperation(work, error, where);
  }

 private:
  int handle_;
};

void CreateEmptyDataFile() {
  int handle = -1;
  if (int error = Files().Open(kDataFileName, Access::kReadWrite, /*create=*/true, &handle);
      error != 0)
    FailFileOperation(FileOperation::kCreate, error);
  OpenFile(handle).Close(FileOperation::kCreate);
}

// Read-write, else write-only, else read-only, so that a file that may only
// be read still loads and fails at its first write. An absent file is created
// empty, closed and opened again.
OpenFile OpenDataFile() {
  int error = 0;
  bool created = false;
  for (Access access : {Access::kReadWrite, Access::kWriteOnly, Access::kReadOnly}) {
    int handle = -1;
    error = Files().Open(kDataFileName, access, /*create=*/false, &handle);
    if (error == ENOENT && !created) {
      CreateEmptyDataFile();
      created = true;
      error = Files().Open(kDataFileName, access, /*create=*/false, &handle);
    }
    if (error == 0) return OpenFile(handle);
    if (!RefusesAccess(error)) break;
  }
  FailFileOperation(FileOperation::kOpen, error);
}

std::int64_t SizeOf(const OpenFile& file) {
  std::int64_t size = 0;
  if (int error = Files().Size(file.handle(), &size); error != 0)
    FailFileOperation(FileOperation::kRead, error);
  return size;
}

}  // namespace

std::int64_t ProbeDataFile() {
  OpenFile file = OpenDataFile();
  std::int64_t length = SizeOf(file);
  file.Close(FileOperation::kRead);
  return length;
}

Text LoadDataFile() {
  OpenFile file = OpenDataFile();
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

void SaveDataFile(const Text& content) {
  // Opened even for the empty content, which so creates an absent file.
  OpenFile file = OpenDataFile();
  if (!content.empty()) {
    std::size_t written = 0;
    if (int error = Files().WriteAt(file.handle(), 0, content.data(), content.size(), &written);
        error != 0)
      FailFileOperation(FileOperation::kWrite, error);
    if (written < content.size()) console::Fail(console::kDiskFull);
  }
  file.Close(FileOperation::kWrite);
}

void DeleteDataFile() {
  if (int error = Files().Remove(kDataFileName); error != 0)
    FailFileOperation(FileOperation::kDelete, error);
}

void UseRootDataFile() {
  DeleteDataFile();
  if (int error = Files().ChangeDirectory(Files().RootDirectory()); error != 0)
    FailFileOperation(FileOperation::kChangeDirectory, error);
}

void InitialiseDataFile(const DueHeader& header) {
  SaveDataFile(EncodeTriple(header.backup) + EncodeTriple(header.defrag));
}

void ReplaceDataFile(const Text& content) {
  if (int error = Files().ReplaceWhole(kDataFileName, content); error != 0)
    FailFileOperation(FileOperation::kWrite, error);
}

}  // namespace store
