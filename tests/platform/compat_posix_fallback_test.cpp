// The plain POSIX way that a system without pipe2, SOCK_CLOEXEC, mkostemp,
// F_FULLFSYNC, Linux's attribute calls, openat2, processor affinity or a
// poll() that watches terminals takes, tried here on one that has them.
// SO_NOSIGPIPE stands in for MSG_NOSIGNAL where the system has it.
#define PELMO_HAVE_PIPE2 0
#define PELMO_HAVE_SOCK_CLOEXEC 0
#define PELMO_HAVE_MKOSTEMP 0
#define PELMO_HAVE_F_FULLFSYNC 0
#define PELMO_HAVE_LINUX_XATTR 0
#define PELMO_HAVE_OPENAT2 0
#define PELMO_HAVE_SCHED_AFFINITY 0
#define PELMO_HAVE_MSG_NOSIGNAL 0
#define PELMO_POLL_WATCHES_TERMINALS 0
#include "tests/platform/compat_checks.h"

TEST(CompatTest, PlainPosixFallbacksCloseOnExecToo) {
  CheckPipe();
  CheckSocket();
  CheckSendToAClosedPeer();
  CheckInputWait();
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
