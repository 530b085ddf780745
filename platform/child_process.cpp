#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "platform/compat.h"
#include "platform/waiting.h"

namespace platform {

namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// GNU screen's client closes every descriptor up to its limit before it
// sends its command, by polling them 1,024 at a time: at a limit of 20,000
// that is near a tenth of the whole call. A helper needs a handful.
constexpr rlim_t kHelperDescriptorLimit = 64;

// This process's soft limit of descriptors lowered while the value lives, so
// that a child spawned meanwhile starts with it; the limit itself is put back.
class LoweredDescriptorLimit {
 public:
  LoweredDescriptorLimit() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0 || saved_.rlim_cur <= kHelperDescriptorLimit) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = kHelperDescriptorLimit;
    lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~LoweredDescriptorLimit() {
    if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  LoweredDescriptorLimit(const LoweredDescriptorLimit&) = delete;
  LoweredDescriptorLimit& operator=(const LoweredDescriptorLimit&) = delete;

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

// At exec, Linux moves a process to the idlest processor it may run on, and
// waits for that one to take it: in a virtual machine, for it to wake, near
// a tenth of a millisecond before the helper has even started. Kept on this
// process's processor while it is spawned, the helper starts here, and this
// process, which has time while the helper runs, moves to another rather
// than share one with it; then both may run anywhere again.
class SpawnedOnThisProcessor {
 public:
  SpawnedOnThisProcessor() : kept_(compat::KeepOnThisProcessor(&before_)) {}
  ~SpawnedOnThisProcessor() {
    if (kept_) compat::SetProcessors(0, before_);
  }
  SpawnedOnThisProcessor(const SpawnedOnThisProcessor&) = delete;
  SpawnedOnThisProcessor& operator=(const SpawnedOnThisProcessor&) = delete;

  // The child has begun its program by the time the spawn returns.
  void LetGo(pid_t child) const {
    if (!kept_) return;
    compat::SetProcessors(child, before_);
    compat::MoveOffThisProcessor(before_);
  }

 private:
  compat::ProcessorSet before_{};
  bool kept_ = false;
};

std::optional<int> WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// Where the system can say when a child exits, the wait wakes then: a pause
// of the loop below sleeps past the exit by the timer's slack, tens of
// microseconds. False when the deadline passed first, or there is no such
// descriptor.
bool WaitForExitNotice(pid_t pid, WaitClock::time_point deadline) {
  const int process_fd = compat::OpenProcessFd(pid);
  if (process_fd < 0) return false;
  int ready = 0;
  for (;;) {
    pollfd waiting{process_fd, POLLIN, 0};
    ready = poll(&waiting, 1, MillisecondsUntil(deadline));
    if (ready >= 0 || errno != EINTR) break;
  }
  close(process_fd);
  return ready > 0;
}

// The helper's exit status once it has exited by the deadline: a helper
// that has closed its output is almost always gone already, and otherwise
// the wait wakes at its exit, or in pauses that start short. Nullopt when it
// was still there, or cannot be waited for.
std::optional<int> WaitForExitBy(pid_t pid, WaitClock::time_point deadline) {
  constexpr long kFirstPauseNs = 20'000;
  constexpr long kLongestPauseNs = 10'000'000;
  long pause_ns = kFirstPauseNs;
  for (;;) {
    int status = 0;
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) return status;
    if (waited < 0 && errno != EINTR) return std::nullopt;
    if (waited == 0 && WaitClock::now() >= deadline) return std::nullopt;
    if (waited == 0 && WaitForExitNotice(pid, deadline)) continue;
    const timespec pause{0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, kLongestPauseNs);
  }
}

}  // namespace

bool ReadToEnd(int fd, int timeout_ms, std::string& output) {
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0 || !WaitForInput(fd, left)) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    output.append(buffer, static_cast<std::size_t>(got));
    if (output.size() > kLargestCapture) return false;
  }
}

// The environment without the locale's variables, and LC_ALL=C.
std::vector<char*> CLocaleEnvironment() {
  static char c_locale[] = "LC_ALL=C";
  std::vector<char*> variables;
  for (char** variable = compat::ProcessEnvironment(); *variable != nullptr; ++variable) {
    const std::string_view name(*variable);
    if (!name.starts_with("LANG=") && !name.starts_with("LC_") && !name.starts_with("LANGUAGE="))
      variables.push_back(*variable);
  }
  variables.push_back(c_locale);
  variables.push_back(nullptr);
  return variables;
}

std::optional<StartedChild> StartAndCapture(const std::vector<std::string>& argv, bool c_locale) {
  if (argv.empty()) return std::nullopt;
  int pipe_fds[2];
  if (compat::OpenPipe(pipe_fds) != 0) return std::nullopt;

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  std::vector<char*> environment;
  if (c_locale) environment = CLocaleEnvironment();
  // Only where the child closes every other descriptor itself is the limit
  // lowered: one above it that this process inherited would stay open.
  const bool closes_the_rest = compat::AddCloseFrom(actions.get(), STDERR_FILENO + 1);
  pid_t pid = 0;
  int spawned = 0;
  {
    std::optional<LoweredDescriptorLimit> limit;
    if (closes_the_rest) limit.emplace();
    const SpawnedOnThisProcessor processor;
    spawned = posix_spawnp(&pid, arguments[0], actions.get(), nullptr, arguments.data(),
                           c_locale ? environment.data() : compat::ProcessEnvironment());
    if (spawned == 0) processor.LetGo(pid);
  }
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  return StartedChild{pid, pipe_fds[0]};
}

// The whole of timeout_ms covers both the output and the exit: a helper that
// closes its output and lingers is killed at the deadline as one that keeps
// writing is.
std::optional<std::string> FinishCapture(const StartedChild& child, int timeout_ms) {
  const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeout_ms);
  std::string output;
  const bool finished = ReadToEnd(child.output_fd, timeout_ms, output);
  close(child.output_fd);
  std::optional<int> status = finished ? WaitForExitBy(child.pid, deadline) : std::nullopt;
  if (!status) {
    kill(child.pid, SIGKILL);
    WaitForExit(child.pid);
    return std::nullopt;
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return output;
}

std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv, int timeout_ms) {
  const std::optional<StartedChild> child = StartAndCapture(argv);
  if (!child) return std::nullopt;
  return FinishCapture(*child, timeout_ms);
}

}  // namespace platform
