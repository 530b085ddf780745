/*
 * Builds and queries a disk image in which folders map names to file numbers and a separate table
 * maps the numbers to files. Lookups split an absolute path into its folder and last name, then go
 * through the number, which is how several names can share one file.
 */
#include "tests/support/disk.h"

#include <sstream>

namespace testing_support {

namespace {

std::string Parent(const std::string& absolute) {
  // The path must be absolute: "/home/user" gives "/home", and "/home" gives "/" because its only
  // slash is the first character.
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

std::string Base(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

}  // namespace

int Disk::Put(const std::string& path, const File& file) {
  // One past the highest number in use, so no existing file is overwritten.
  int number = files.empty() ? 1 : files.rbegin()->first + 1;
  files[number] = file;
  Link(path, number);
  return number;
}

void Disk::Link(const std::string& path, int number) {
  // Creates the folder with default owner and mode if it is not there, and replaces an entry of
  // the same name.
  folders[Parent(path)].entries[Base(path)] = number;
}

const Disk::File* Disk::Find(const std::string& path) const {
  const auto folder = folders.find(Parent(path));
  if (folder == folders.end()) return nullptr;
  const auto entry = folder->second.entries.find(Base(path));
  if (entry == folder->second.entries.end()) return nullptr;
  return &files.at(entry->second);
}

std::optional<std::string> Disk::Read(const std::string& path) const {
  const File* file = Find(path);
  if (file == nullptr) return std::nullopt;
  return file->data;
}

std::vector<std::string> Disk::Names(const std::string& folder) const {
  std::vector<std::string> names;
  const auto found = folders.find(folder);
  if (found == folders.end()) return names;
  for (const auto& [name, number] : found->second.entries) names.push_back(name);
  return names;
}

std::string Disk::Canonical() const {
  std::ostringstream out;
  std::map<int, int> renumbered;
  for (const auto& [path, folder] : folders) {
    out << "D " << path << ' ' << folder.owner << ' ' << folder.mode << '\n';
    for (const auto& [name, number] : folder.entries) {
      // Ids count up from 0 in the order files are first met; a further link finds the id already
      // given, so a shared file reads differently from two equal copies.
      const int id = renumbered.emplace(number, static_cast<int>(renumbered.size())).first->second;
      out << "  " << name << " #" << id << '\n';
    }
  }
  for (const auto& [number, id] : renumbered) {
    const File& file = files.at(number);
    // The size before the data marks where it ends, even if it contains spaces or newlines.
    out << '#' << id << ' ' << static_cast<int>(file.kind) << ' ' << file.owner << ' '
        << file.group << ' ' << file.mode << ' ' << file.data.size() << ':' << file.data;
    for (const auto& [name, value] : file.attributes) out << ' ' << name << '=' << value;
    out << '\n';
  }
  return out.str();
}

}  // namespace testing_support
