// LD_PRELOAD'ed into pelmo by the end-to-end tests: a file system without
// flock (ENOLCK, as on some network file systems), and with
// PELMO_TEST_CALL_DELAY_US set, a delay before each call that names a file,
// as a network's round trip adds.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

void Delay() {
  static const char* delay = getenv("PELMO_TEST_CALL_DELAY_US");
  if (delay != nullptr) usleep(static_cast<useconds_t>(atoi(delay)));
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int flock(int, int) {
  Delay();
  errno = ENOLCK;
  return -1;
}

int openat(int directory, const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  Delay();
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return next(directory, name, flags, mode);
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) {
  Delay();
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return next(from_directory, from, to_directory, to);
}

int unlinkat(int directory, const char* name, int flags) {
  Delay();
  static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  return next(directory, name, flags);
}

}  // extern "C"
