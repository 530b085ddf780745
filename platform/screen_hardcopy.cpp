#include "platform/screen_hardcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/child_process.h"
#include "platform/waiting.h"

namespace platform {

namespace {

bool AskForHardcopy(const std::string& session, const std::string& window, const std::string& file,
                    int timeout_ms) {
  return RunAndCapture({"screen", "-S", session, "-p", window, "-X", "hardcopy", file}, timeout_ms)
      .has_value();
}

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseWriteEnd();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Open() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseWriteEnd() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

enum class Outcome { kWritten, kScreenFailed, kNotThisWay };

// The screen server opens the path after its client has returned, so the
// write end stays open here until the first bytes show that it has; after
// that, the end of the data is the server closing its own.
Outcome HardcopyThroughPipe(const std::string& session, const std::string& window, int timeout_ms,
                            int write_wait_ms, std::string& hardcopy) {
  Pipe pipe;
  if (!pipe.Open()) return Outcome::kNotThisWay;
  const std::string path =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pipe.write_end());
  if (access(path.c_str(), W_OK) != 0) return Outcome::kNotThisWay;
  if (!AskForHardcopy(session, window, path, timeout_ms)) return Outcome::kScreenFailed;
  if (!WaitForInput(pipe.read_end(), write_wait_ms)) return Outcome::kNotThisWay;
  pipe.CloseWriteEnd();
  if (!ReadToEnd(pipe.read_end(), timeout_ms, hardcopy)) return Outcome::kNotThisWay;
  return Outcome::kWritten;
}

// The screen client returns once it has sent the command, so the server may
// still be writing the file. A hardcopy has a line end per row: it is never
// empty once written, and it fits in one write.
bool WaitForFile(const std::string& path, int write_wait_ms) {
  constexpr int kPause = 2;  // milliseconds
  constexpr timespec kPauseTime{0, kPause * 1'000'000};
  for (int waited = 0; waited < write_wait_ms; waited += kPause) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && status.st_size > 0) return true;
    nanosleep(&kPauseTime, nullptr);
  }
  return false;
}

std::optional<std::string> HardcopyThroughFile(const std::string& session,
                                               const std::string& window, int timeout_ms,
                                               int write_wait_ms) {
  const char* base = std::getenv("TMPDIR");
  std::string directory =
      std::string(base == nullptr || *base == '\0' ? "/tmp" : base) + "/pelmo-XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) return std::nullopt;
  const std::string file = directory + "/hardcopy";

  std::optional<std::string> hardcopy;
  if (AskForHardcopy(session, window, file, timeout_ms) && WaitForFile(file, write_wait_ms)) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string content;
    if (fd >= 0 && ReadToEnd(fd, timeout_ms, content)) hardcopy = std::move(content);
    if (fd >= 0) close(fd);
  }
  unlink(file.c_str());
  rmdir(directory.c_str());
  return hardcopy;
}

}  // namespace

std::optional<std::string> ScreenHardcopy(const std::string& session, const std::string& window,
                                          int timeout_ms, int write_wait_ms) {
  std::string hardcopy;
  switch (HardcopyThroughPipe(session, window, timeout_ms, write_wait_ms, hardcopy)) {
    case Outcome::kWritten:
      return hardcopy;
    case Outcome::kScreenFailed:
      return std::nullopt;
    case Outcome::kNotThisWay:
      break;
  }
  return HardcopyThroughFile(session, window, timeout_ms, write_wait_ms);
}

}  // namespace platform
