#include "tests/support/fake_file_system.h"

namespace testing_support {

namespace {

std::string AccessName(platform::Access access) {
  switch (access) {
    case platform::Access::kReadWrite:
      return "rw";
    case platform::Access::kWriteOnly:
      return "wo";
    case platform::Access::kReadOnly:
      return "ro";
  }
  return "?";
}

}  // namespace

void FakeFileSystem::Fail(Call call, int error, std::optional<platform::Access> access) {
  faults_.push_back(Fault{call, error, access});
}

int FakeFileSystem::FaultFor(Call call, std::optional<platform::Access> access) const {
  for (const Fault& fault : faults_) {
    if (fault.call == call && (!fault.access || fault.access == access)) return fault.error;
  }
  return 0;
}

int FakeFileSystem::Open(const std::string& path, platform::Access access, bool create,
                         int* handle) {
  calls.push_back((create ? "create " : "open ") + AccessName(access));
  if (int fault = FaultFor(create ? Call::kCreate : Call::kOpen, access); fault != 0) return fault;
  return real_.Open(path, access, create, handle);
}

int FakeFileSystem::Size(int handle, std::int64_t* size) {
  calls.push_back("size");
  if (int fault = FaultFor(Call::kSize); fault != 0) return fault;
  return real_.Size(handle, size);
}

int FakeFileSystem::ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
                           std::size_t* done) {
  calls.push_back("read");
  if (int fault = FaultFor(Call::kRead); fault != 0) return fault;
  return real_.ReadAt(handle, offset, data, count, done);
}

int FakeFileSystem::Close(int handle) {
  calls.push_back("close");
  int closed = real_.Close(handle);
  if (int fault = FaultFor(Call::kClose); fault != 0) return fault;
  return closed;
}

int FakeFileSystem::Remove(const std::string& path) {
  calls.push_back("remove");
  if (int fault = FaultFor(Call::kRemove); fault != 0) return fault;
  return real_.Remove(path);
}

int FakeFileSystem::ChangeDirectory(const std::string& path) {
  calls.push_back("chdir " + path);
  if (int fault = FaultFor(Call::kChangeDirectory); fault != 0) return fault;
  return real_.ChangeDirectory(path);
}

int FakeFileSystem::Lock(const std::string& path, int* handle) {
  calls.push_back("lock");
  if (int fault = FaultFor(Call::kLock); fault != 0) return fault;
  return real_.Lock(path, handle);
}

int FakeFileSystem::ReplaceWhole(const std::string& path, const std::string& content) {
  calls.push_back("replace");
  if (int fault = FaultFor(Call::kReplace); fault != 0) return fault;
  return real_.ReplaceWhole(path, content);
}

std::string FakeFileSystem::RootDirectory() {
  return root_directory.empty() ? real_.RootDirectory() : root_directory;
}

}  // namespace testing_support
