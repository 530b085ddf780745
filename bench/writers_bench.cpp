// What the writers' lock and the write path cost: 100 runs of B started at
// once, queued by the program's own lock (it blocks in flock, no polling),
// against the same 100 queued by flock(1) around each run, so that their
// own locks never meet; and B in a home of 100,000 entries against B in an
// empty one (no directory is read at a write unless a run died writing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/spawn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kConcurrentRuns = 100;
constexpr int kHugeHomeEntries = 100000;

// A home of its own with a data file in it, gone at the end.
class Home {
 public:
  explicit Home(int entries = 0) {
    std::string pattern = (fs::temp_directory_path() / "pelmo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    for (int entry = 0; entry < entries; ++entry)
      std::ofstream(path_ / ("entry-" + std::to_string(entry)));
    Reset();
  }
  ~Home() { fs::remove_all(path_); }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  void Reset() const {
    std::ofstream(path_ / "nextdate.dat", std::ios::binary) << bench::kNothingDueHeader;
  }
  std::string path() const { return path_.string(); }
  std::vector<std::string> Environment() const { return {"HOME=" + path(), "PATH=/usr/bin:/bin"}; }

 private:
  fs::path path_;
};

// Starts every argv at once, its standard streams /dev/null, and waits for
// all.
std::chrono::duration<double> RunAtOnce(const std::vector<std::vector<std::string>>& runs,
                                        const std::vector<std::string>& env,
                                        const std::string& directory) {
  std::vector<char*> environment;
  for (const std::string& variable : env)
    environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path before = fs::current_path();
  fs::current_path(directory);
  const auto start = Clock::now();
  std::vector<pid_t> started;
  for (const std::vector<std::string>& argv : runs) {
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, words[0], &actions, nullptr, words.data(), environment.data()) == 0)
      started.push_back(pid);
  }
  for (const pid_t pid : started) waitpid(pid, nullptr, 0);
  const auto elapsed = Clock::now() - start;
  fs::current_path(before);
  posix_spawn_file_actions_destroy(&actions);
  return elapsed;
}

void BM_HundredBackupsAtOnceAgainstAFlockQueue(benchmark::State& state) {
  const Home home;
  const std::string queue = home.path() + "/queue";
  std::ofstream{queue};
  const std::vector<std::vector<std::string>> own(kConcurrentRuns, {PELMO_BINARY, "B"});
  const std::vector<std::vector<std::string>> queued(kConcurrentRuns,
                                                     {"/usr/bin/flock", queue, PELMO_BINARY, "B"});
  bench::TimeSideBySide(
      state, "flock_queue",
      [&] {
        home.Reset();
        return RunAtOnce(own, home.Environment(), home.path());
      },
      [&] {
        home.Reset();
        return RunAtOnce(queued, home.Environment(), home.path());
      });
}
BENCHMARK(BM_HundredBackupsAtOnceAgainstAFlockQueue)->UseManualTime()->Iterations(15);

void BM_BackupInAHomeOf100000EntriesAgainstAnEmptyOne(benchmark::State& state) {
  static const Home huge(kHugeHomeEntries);
  const Home empty;
  const std::vector<std::vector<std::string>> backup = {{PELMO_BINARY, "B"}};
  bench::TimeSideBySide(
      state, "empty_home", [&] { return RunAtOnce(backup, huge.Environment(), huge.path()); },
      [&] { return RunAtOnce(backup, empty.Environment(), empty.path()); });
}
BENCHMARK(BM_BackupInAHomeOf100000EntriesAgainstAnEmptyOne)->UseManualTime()->Iterations(200);

}  // namespace
