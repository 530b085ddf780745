#include "platform/screen_hardcopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/child_process.h"
#include "platform/compat.h"
#include "platform/waiting.h"

namespace platform {

namespace {

bool AskForHardcopy(const std::string& session, const std::string& window, const std::string& file,
                    int timeout_ms) {
  return RunAndCapture({"screen", "-S", session, "-p", window, "-X", "hardcopy", file}, timeout_ms)
      .has_value();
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

enum class Coming { kCells, kClientEnd, kNothing };

// Which comes first by the deadline: the first bytes of the hardcopy on
// cells_fd, or the end of the client's output (its exit, or what it says).
Coming AwaitFirst(int cells_fd, int client_fd, WaitClock::time_point deadline) {
  for (;;) {
    pollfd waiting[2] = {{cells_fd, POLLIN, 0}, {client_fd, POLLIN, 0}};
    const int ready = PollForInput(waiting, 2, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Coming::kNothing;
    return waiting[0].revents != 0 ? Coming::kCells : Coming::kClientEnd;
  }
}

}  // namespace

// The screen server opens the path after its client has returned, so the
// write end stays open here until the first bytes show that it has; after
// that, the end of the data is the server closing its own.
ScreenHardcopyRequest::ScreenHardcopyRequest(const std::string& session, const std::string& window,
                                             int timeout_ms, int write_wait_ms)
    : session_(session),
      window_(window),
      timeout_ms_(timeout_ms),
      write_wait_ms_(write_wait_ms),
      client_deadline_(WaitClock::now() + std::chrono::milliseconds(timeout_ms)) {
  int fds[2];
  if (compat::OpenPipe(fds) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(write_fd_);
  if (access(path.c_str(), W_OK) == 0)
    client_ = StartAndCapture({"screen", "-S", session, "-p", window, "-X", "hardcopy", path},
                              /*c_locale=*/true);
  // The server writes the cells in the window's encoding, whatever the
  // client's locale. Without a client the pipe is of no use; Take asks for a
  // file instead.
  if (!client_) ClosePipe();
}

ScreenHardcopyRequest::~ScreenHardcopyRequest() {
  if (client_) FinishCapture(*client_, MillisecondsUntil(client_deadline_));
  ClosePipe();
}

void ScreenHardcopyRequest::Release() {
  if (!client_ || !given_) return;
  kill(client_->pid, SIGKILL);
  close(client_->output_fd);
  client_.reset();
}

void ScreenHardcopyRequest::ClosePipe() {
  for (int* fd : {&read_fd_, &write_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// The server writes once the client has sent the command, while the client
// is still on its way out: the cells are read as soon as they come, and the
// client is waited for at the request's end.
std::optional<std::string> ScreenHardcopyRequest::Take() {
  if (!client_) return HardcopyThroughFile(session_, window_, timeout_ms_, write_wait_ms_);
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms_);
  Coming first = AwaitFirst(read_fd_, client_->output_fd, deadline);
  if (first == Coming::kNothing) {
    // Neither in time: the client is killed.
    FinishCapture(*client_, 0);
    client_.reset();
    ClosePipe();
    return std::nullopt;
  }
  if (first == Coming::kClientEnd) {
    const bool asked = FinishCapture(*client_, MillisecondsUntil(deadline)).has_value();
    client_.reset();
    if (!asked) {
      ClosePipe();
      return std::nullopt;
    }
    if (WaitForInput(read_fd_, write_wait_ms_)) first = Coming::kCells;
  }
  std::string hardcopy;
  bool written = false;
  if (first == Coming::kCells) {
    close(write_fd_);
    write_fd_ = -1;
    written = ReadToEnd(read_fd_, timeout_ms_, hardcopy);
  }
  ClosePipe();
  if (written) {
    given_ = true;
    return hardcopy;
  }
  if (client_) {
    FinishCapture(*client_, MillisecondsUntil(deadline));
    client_.reset();
  }
  return HardcopyThroughFile(session_, window_, timeout_ms_, write_wait_ms_);
}

}  // namespace platform
