// A disk at rest, for the crash file system: what a test starts from and
// what a crash leaves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

struct Disk {
  struct File {
    platform::FileKind kind = platform::FileKind::kRegular;
    std::string data;  // a link's target for a link
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0644;
    std::map<std::string, std::string> attributes;
  };
  struct Folder {
    std::uint32_t owner = 0;
    std::uint32_t mode = 0755;
    std::map<std::string, int> entries;       // name: file number, shared by hard links
    std::optional<std::uint32_t> group = {};  // none: the owner's number
  };
  std::map<std::string, Folder> folders;  // by absolute path
  std::map<int, File> files;

  // Puts a file (a new one, or another link to number) at an absolute path.
  int Put(const std::string& path, const File& file);
  void Link(const std::string& path, int number);
  const File* Find(const std::string& path) const;
  std::optional<std::string> Read(const std::string& path) const;
  std::vector<std::string> Names(const std::string& folder) const;
  // The same for the same disk, for telling states apart.
  std::string Canonical() const;
};

}  // namespace testing_support
