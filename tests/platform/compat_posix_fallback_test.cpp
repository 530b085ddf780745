// The plain POSIX way that a system without pipe2, SOCK_CLOEXEC, mkostemp,
// F_FULLFSYNC, Linux's attribute calls or openat2 takes, tried here on one
// that has them.
#define PELMO_HAVE_PIPE2 0
#define PELMO_HAVE_SOCK_CLOEXEC 0
#define PELMO_HAVE_MKOSTEMP 0
#define PELMO_HAVE_F_FULLFSYNC 0
#define PELMO_HAVE_LINUX_XATTR 0
#define PELMO_HAVE_OPENAT2 0
#include "tests/platform/compat_checks.h"

TEST(CompatTest, PlainPosixFallbacksCloseOnExecToo) {
  CheckPipe();
  CheckSocket();
  CheckTemporaryFile();
  CheckOpenWithoutLinks();
  CheckSignalsAndEnvironment();
}

TEST(CompatTest, WithoutAttributeCallsAFileHasNoneToCopy) {
  int fds[2];
  ASSERT_EQ(platform::compat::OpenPipe(fds), 0);
  char names[16];
  errno = 0;
  EXPECT_EQ(platform::compat::ListAttributes(fds[0], names, sizeof names), -1);
  EXPECT_EQ(errno, ENOTSUP);
  close(fds[0]);
  close(fds[1]);
}
