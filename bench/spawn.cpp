/*
 * Starts a program with posix_spawnp, waits for it to end and returns its exit status, wall time
 * and captured output. File actions prepared beforehand set up the child's streams and directory.
 * Output is drained before the child is reaped, since a child blocked on a full pipe would never
 * exit.
 */
#include "bench/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

using Clock = std::chrono::steady_clock;

Spawned Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& streams, const std::string& directory, const std::string& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int out_pipe[2] = {-1, -1};
  if (streams.empty()) {
    // Close-on-exec drops the child's two original pipe descriptors; the copy that dup2 makes at 1
    // stays open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, streams.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  }
  // Actions run in the order added, so relative stream and input paths resolve against the
  // caller's directory, not this one.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  std::vector<char*> c_argv;
  for (const std::string& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);
  std::vector<char*> c_env;
  for (const std::string& e : env) c_env.push_back(const_cast<char*>(e.c_str()));
  c_env.push_back(nullptr);

  Spawned result;
  const auto start = Clock::now();
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, the read loop below would never see end of file.
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (error != 0) {
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  if (out_pipe[0] >= 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) {
        result.out.append(buffer, static_cast<std::size_t>(n));
      } else if (errno != EINTR) {
        break;
      }
    }
    close(out_pipe[0]);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.elapsed = Clock::now() - start;
  // A child killed by a signal has no exit code, so status stays -1.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

}  // namespace bench
