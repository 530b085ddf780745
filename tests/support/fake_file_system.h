// A file system that passes every call on to a real one, except those chosen
// to fail with a chosen errno: the failures a test machine cannot make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

class FakeFileSystem : public platform::FileSystem {
 public:
  enum class Call {
    kOpen,
    kCreate,
    kSize,
    kRead,
    kClose,
    kRemove,
    kChangeDirectory,
    kLock,
    kReplace
  };

  explicit FakeFileSystem(platform::FileSystem& real) : real_(real) {}

  // From now on every call of that kind fails with error. For kOpen (an open
  // without create) and kCreate, only opens in the given access mode when one
  // is given. A failed close still closes the real handle.
  void Fail(Call call, int error, std::optional<platform::Access> access = std::nullopt);

  // When not empty, what RootDirectory gives.
  std::string root_directory;
  // Every call in order: "open rw", "create rw", "size", "read", "close",
  // "remove", "chdir <path>", "lock", "replace" (access: rw, wo, ro).
  std::vector<std::string> calls;

  int Open(const std::string& path, platform::Access access, bool create, int* handle) override;
  int Size(int handle, std::int64_t* size) override;
  int ReadAt(int handle, std::int64_t offset, char* data, std::size_t count,
             std::size_t* done) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  int ChangeDirectory(const std::string& path) override;
  int Lock(const std::string& path, int* handle) override;
  int ReplaceWhole(const std::string& path, const std::string& content) override;
  std::string RootDirectory() override;

 private:
  struct Fault {
    Call call;
    int error;
    std::optional<platform::Access> access;
  };
  // The errno chosen for this call, or 0.
  int FaultFor(Call call, std::optional<platform::Access> access = std::nullopt) const;

  platform::FileSystem& real_;
  std::vector<Fault> faults_;
};

}  // namespace testing_support
