// The plain POSIX way that a system without pipe2, SOCK_CLOEXEC, mkostemp
// or F_FULLFSYNC takes, tried here on one that has them.
#define PELMO_HAVE_PIPE2 0
#define PELMO_HAVE_SOCK_CLOEXEC 0
#define PELMO_HAVE_MKOSTEMP 0
#define PELMO_HAVE_F_FULLFSYNC 0
#include "tests/platform/compat_checks.h"

TEST(CompatTest, PlainPosixFallbacksCloseOnExecToo) {
  CheckPipe();
  CheckSocket();
  CheckTemporaryFile();
  CheckSignalsAndEnvironment();
}
