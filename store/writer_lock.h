// The lock that every writing run holds from its read of the data file to
// its write, never while the user is asked for anything. It is a file only
// the user can open, beside the data file and kept there, so that no other
// user can take it and hold a run up.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/held_file.h"
#include "store/trusted_files.h"

namespace store {

class WriterLock {
 public:
  // Waits for the lock of file. A wait for another run says so on the screen
  // after a moment, Ctrl+C ends it, and after a while it ends the run with
  // the report a locked file gives.
  explicit WriterLock(const ResolvedFile& file);
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // The open data file locked as well, with the same wait: a file with
  // other names (hard links in other directories) has other lock files, and
  // this lock on the file itself is what all their runs share.
  void AlsoLock(int data_handle);

  // Whether the lock is the held file: the file system's locks do not hold,
  // and its client may keep an old status of the data file.
  bool OnHeldFile() const { return held_.has_value(); }

  // A mark in the lock file: clean once a write has ended and left no
  // temporary. A run that finds it otherwise (a run died writing, or the
  // lock file is new) looks for the temporaries left, and only then.
  bool RunDiedWriting();
  // Set before a write; put back to clean after one that ended whole.
  void MarkWriting(bool writing);

 private:
  // The lock file's lock, taken again where a new lock file took its place.
  int Take(const ResolvedFile& file);

  int handle_ = -1;
  bool lock_file_ = false;  // handle_ is the lock file, not the data file
  // The data file, whose directory holds the lock file.
  ResolvedFile file_;
  // Where the file system has no locks that hold: the file made
  // exclusively that stands for the lock, removed at the end.
  std::optional<HeldFile> held_;
};

// The lock file of the data file called name, and the one an exclusive
// create makes where the file system has no locks, beside it.
std::string LockFileOf(const std::string& name);
std::string HeldFileOf(const std::string& name);

}  // namespace store
