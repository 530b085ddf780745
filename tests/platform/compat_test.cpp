// The system's own calls, where CMake found them.
#include "tests/platform/compat_checks.h"

TEST(CompatTest, PipeSocketTemporaryFileAndSignalsAsThisSystemMakesThem) {
  CheckPipe();
  CheckSocket();
  CheckTemporaryFile();
  CheckOpenWithoutLinks();
  CheckSignalsAndEnvironment();
}
