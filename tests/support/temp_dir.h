// A fresh directory under /tmp for one test, removed with everything in it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const std::string& directory);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testing_support
