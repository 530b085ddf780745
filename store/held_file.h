// The lock that a directory made in one step stands for where the file
// system has none that holds (ENOLCK, or locks that stay on one machine):
// a mkdir is decided by the server even through sshfs, whose exclusive
// creates are not. A file in it names its holder beyond a process number:
// host, boot, pid namespace, process and its start time, synced when made.
// A holder shown gone is taken over at once; one that cannot be shown alive
// or dead (another machine, another namespace, an empty or torn holder
// file) once it has stood unchanged for a while, as no run holds the lock
// for longer than a write. A take-over has a guard made the same way, so
// that only one run takes over at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace store {

// What a held file says of its holder, as this run can tell it.
enum class Holder { kAlive, kGone, kUnknown };

std::string HeldFileLine(const platform::RunName& run);
// kUnknown for a line that is not whole.
Holder HolderOf(const std::string& line, platform::FileSystem& files);

class HeldFile {
 public:
  // The file name in the directory handle directory, which outlives this.
  HeldFile(int directory, std::string name) : directory_(directory), name_(std::move(name)) {}
  // Removes the run's own directory that tries left, as when the wait ends.
  ~HeldFile();
  HeldFile(HeldFile&&) noexcept = default;
  HeldFile& operator=(HeldFile&&) = delete;

  // One try after waited_ms since the last: 0 once this run holds it,
  // EWOULDBLOCK while another does, else the errno that stops it.
  int Try(int waited_ms);
  // Gives it up, where it is still this run's.
  void Release();

 private:
  int Make();
  int TakeOver(std::uint64_t inode, const std::string& line, int waited_ms);

  // Whether the run's own directory, made whole, stands ready for the next
  // try; the one moved from has none.
  struct Kept {
    bool value = false;
    Kept() = default;
    Kept(Kept&& other) noexcept : value(std::exchange(other.value, false)) {}
    Kept& operator=(Kept&&) = delete;
  };

  int directory_;
  std::string name_;
  Kept own_kept_;
  std::uint64_t made_ = 0;  // the inode this run made
  std::string made_line_;   // and the line in it
  // A file whose holder cannot be shown alive, and how long it stood so.
  std::uint64_t watched_inode_ = 0;
  std::string watched_line_;
  int unchanged_ms_ = 0;
  // The same for a take-over's guard that its run left.
  std::uint64_t guard_inode_ = 0;
  int guard_unchanged_ms_ = 0;
};

}  // namespace store
