// The states a disk may come back in after a crash of the crash file system.
#include <algorithm>
#include <functional>

#include "tests/support/crash_file_system.h"

namespace testing_support {

namespace {

// The subsets of count changes, as bit masks; all of them up to a bound.
std::vector<unsigned> Subsets(std::size_t count) {
  std::vector<unsigned> masks;
  // Bit i of a mask says whether item i is taken. Two items give masks 0 to 3, and none gives the
  // single mask 0, so a caller's loop still runs once. From ten items on there are 1024 masks,
  // which vary only the first ten.
  const unsigned all = count >= 10 ? 1u << 10 : 1u << count;
  for (unsigned mask = 0; mask < all; ++mask) masks.push_back(mask);
  return masks;
}

}  // namespace

Disk CrashFileSystem::Cached() const {
  Disk disk;
  for (const auto& [path, directory] : directories_) {
    disk.folders[path] =
        Disk::Folder{directory.owner, directory.mode, directory.entries, directory.group};
    for (const auto& [name, number] : directory.entries) {
      const Inode& inode = inodes_.at(number);
      // A file with several names is stored again under the same number, so hard links remain one
      // file. A file that no directory names is left out.
      disk.files[number] = Disk::File{inode.kind,       inode.data,      inode.meta.owner,
                                      inode.meta.group, inode.meta.mode, inode.meta.attributes};
    }
  }
  return disk;
}

std::vector<Disk> CrashFileSystem::CrashStates() const {
  // Each directory's unsynced changes, done or undone, in every combination.
  std::vector<std::string> paths;
  for (const auto& [path, directory] : directories_) paths.push_back(path);
  std::vector<Disk> states;
  std::set<std::string> seen;
  std::map<std::string, std::map<std::string, int>> entries;
  // Each level picks one outcome for one directory and recurses to the next, so the outcomes
  // multiply: directories with 2 and 1 pending changes give 4 * 2 = 8 layouts. The levels share
  // entries, and each overwrites only its own path.
  std::function<void(std::size_t)> choose = [&](std::size_t index) {
    if (index == paths.size()) {
      StatesFrom(entries, &seen, &states);
      return;
    }
    const Directory& directory = directories_.at(paths[index]);
    for (unsigned mask : Subsets(directory.pending.size())) {
      std::map<std::string, int> chosen = directory.durable;
      for (std::size_t i = 0; i < directory.pending.size(); ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const DirectoryChange& change = directory.pending[i];
        // A remove or rename counts only while the name still leads to its inode, as the change it
        // builds on may be undone in this mask. With nothing durable and "add a, rename a to b"
        // pending, masks 0 and 2 leave no entry, mask 1 leaves a and mask 3 leaves b.
        const auto entry = chosen.find(change.name);
        switch (change.kind) {
          case DirectoryChange::kAdd:
            chosen[change.name] = change.inode;
            break;
          case DirectoryChange::kRemove:
            if (entry != chosen.end() && entry->second == change.inode) chosen.erase(entry);
            break;
          case DirectoryChange::kRename:
            if (entry != chosen.end() && entry->second == change.inode) {
              chosen.erase(entry);
              chosen[change.to] = change.inode;
            }
            break;
        }
      }
      entries[paths[index]] = chosen;
      choose(index + 1);
    }
  };
  choose(0);
  return states;
}

void CrashFileSystem::StatesFrom(std::map<std::string, std::map<std::string, int>> entries,
                                 std::set<std::string>* seen, std::vector<Disk>* states) const {
  // Each file named in this layout is taken once, so a hard-linked file has the same content under
  // all its names.
  std::vector<int> reachable;
  for (const auto& [path, names] : entries)
    for (const auto& [name, number] : names)
      if (std::find(reachable.begin(), reachable.end(), number) == reachable.end())
        reachable.push_back(number);

  // What each file may hold: its content and its owner, mode and attributes.
  std::vector<std::vector<std::string>> contents;
  std::vector<std::vector<Meta>> metas;
  for (int number : reachable) {
    const Inode& inode = inodes_.at(number);
    std::vector<std::string> options = {inode.durable, inode.data};
    options.insert(options.end(), inode.between.begin(), inode.between.end());
    options.insert(options.end(), inode.partial.begin(), inode.partial.end());
    if (inode.data != inode.durable) {
      // The new length reached the disk, the data of the blocks it added
      // did not.
      if (inode.data.size() > inode.durable.size())
        options.push_back(inode.durable +
                          std::string(inode.data.size() - inode.durable.size(), '\0'));
      // Block by block, each unsynced block old or new.
      const std::size_t blocks = (inode.data.size() + options_.block - 1) / options_.block;
      for (unsigned mask : Subsets(blocks)) {
        std::string mixed = inode.data;
        for (std::size_t b = 0; b < blocks; ++b) {
          if ((mask & (1u << b)) != 0) continue;
          const std::size_t at = b * options_.block;
          const std::size_t length = std::min(options_.block, mixed.size() - at);
          // What the disk held of this block, with zeros where it held nothing. For blocks of
          // 4096, 5000 durable bytes and 9000 cached ones there are 3 blocks: the old form of
          // block 1 is 904 durable bytes and 3192 zeros, that of block 2 is 808 zeros.
          std::string old = inode.durable.size() > at ? inode.durable.substr(at, length) : "";
          old.resize(length, '\0');
          mixed.replace(at, length, old);
        }
        options.push_back(mixed);
      }
    }
    // The ways above overlap, as a mask with every block new is the cached data again; each
    // duplicate left in would multiply the combinations tried below.
    std::sort(options.begin(), options.end());
    options.erase(std::unique(options.begin(), options.end()), options.end());
    contents.push_back(options);
    // Owner, group, mode and attributes go back or stay together, independently of the content.
    metas.push_back(inode.meta == inode.durable_meta
                        ? std::vector<Meta>{inode.meta}
                        : std::vector<Meta>{inode.durable_meta, inode.meta});
  }

  Disk disk;
  for (const auto& [path, names] : entries) {
    const Directory& directory = directories_.at(path);
    disk.folders[path] = Disk::Folder{directory.owner, directory.mode, names, directory.group};
  }
  std::function<void(std::size_t)> choose = [&](std::size_t index) {
    if (index == reachable.size()) {
      // By now each reachable file has been set on this path of the recursion. As seen outlives
      // this call, a disk that an earlier layout produced is dropped too.
      if (seen->insert(disk.Canonical()).second) states->push_back(disk);
      return;
    }
    const Inode& inode = inodes_.at(reachable[index]);
    for (const std::string& content : contents[index]) {
      for (const Meta& meta : metas[index]) {
        disk.files[reachable[index]] =
            Disk::File{inode.kind, content, meta.owner, meta.group, meta.mode, meta.attributes};
        choose(index + 1);
      }
    }
  };
  choose(0);
}

}  // namespace testing_support
