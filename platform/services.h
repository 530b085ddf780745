// The terminal, file system and clock of a run. One Services object installs
// all three for as long as it lives; console/, store/ and calendar/ reach them
// only through the Installed functions. Reaching one while none is installed
// is a programming error: the program stops with a message on stderr, never
// falls back to the real disk or clock.
#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace platform {

class Services {
 public:
  // Hides the services installed before, until this object ends.
  Services(Terminal& terminal, FileSystem& file_system, Clock& clock);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

 private:
  friend Terminal& InstalledTerminal();
  friend FileSystem& InstalledFileSystem();
  friend Clock& InstalledClock();

  Terminal& terminal_;
  FileSystem& file_system_;
  Clock& clock_;
  const Services* outer_;
};

Terminal& InstalledTerminal();
FileSystem& InstalledFileSystem();
Clock& InstalledClock();

}  // namespace platform
