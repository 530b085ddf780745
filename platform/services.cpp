/*
 * Keeps the installed services as a stack threaded through the Services objects themselves: each
 * one remembers the object it hid and puts it back when it ends, so they must end in the reverse
 * order of their making.
 */
#include "platform/services.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

const Services* installed = nullptr;

const Services& Installed(const char* service) {
  if (installed == nullptr) {
    std::fprintf(stderr, "pelmo: no %s installed\n", service);
    std::abort();
  }
  return *installed;
}

}  // namespace

Services::Services(Terminal& terminal, FileSystem& file_system, Clock& clock)
    : terminal_(terminal), file_system_(file_system), clock_(clock), outer_(installed) {
  installed = this;
}

Services::~Services() { installed = outer_; }

Terminal& InstalledTerminal() { return Installed("terminal").terminal_; }
FileSystem& InstalledFileSystem() { return Installed("file system").file_system_; }
Clock& InstalledClock() { return Installed("clock").clock_; }

}  // namespace platform
