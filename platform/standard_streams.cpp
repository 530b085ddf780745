/*
 * Thin wrappers over POSIX and C stdio calls for startup, messages and paths; they share no state.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace platform {

bool OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open gives the lowest free number, and those below fd are open by now, so success yields fd
    // itself.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

void PrintOut(const std::string& text, bool to_error) {
  std::fputs(text.c_str(), to_error ? stderr : stdout);
}

void PrintError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  char directory[4096];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  // Only the root directory already ends in a slash: "/" with "a" gives "/a", "/home" with "a"
  // gives "/home/a".
  return std::string(directory) + (directory[1] == '\0' ? "" : "/") + path;
}

void IgnoreFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
