// What a run of the program costs with no screen to read back: its input
// /dev/null, its output a pipe, as from a script. Two ratios: the daily check
// with nothing due against /bin/true started the same way, the least any
// program costs; and the daily check over 100 alarms, none due, against
// `remind -q` over 100 reminders, none for today. Each iteration times both
// sides one after the other, so that drift in the machine's load falls on
// both alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/spawn.h"

#ifndef PELMO_BINARY
#error "PELMO_BINARY must name the pelmo program"
#endif

using bench::kNothingDueHeader;
using bench::Spawn;
using bench::Spawned;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAlarms = 100;

std::string AlarmText(int number) { return "Alarm number " + std::to_string(number); }

// The header and kAlarms records dated 1 January 2099.
std::string HundredAlarms() {
  std::string content = kNothingDueHeader;
  for (int number = 1; number <= kAlarms; ++number)
    content += std::string{1, 1, static_cast<char>(199), '\n', '\r'} + AlarmText(number) + "\n\r";
  return content;
}

// The same reminders for remind.
std::string HundredReminders() {
  std::string lines;
  for (int number = 1; number <= kAlarms; ++number)
    lines += "REM 1 Jan 2099 MSG " + AlarmText(number) + "\n";
  return lines;
}

// A directory tree with the data files and the reminder file, removed at exit.
class Files {
 public:
  Files() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelmo-start-up-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    Write(root_ / "header" / "nextdate.dat", kNothingDueHeader);
    Write(root_ / "hundred" / "nextdate.dat", HundredAlarms());
    Write(root_ / "reminders.rem", HundredReminders());
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  // No TMUX, STY or terminal: there is no screen to read back.
  std::vector<std::string> Environment() const {
    return {"HOME=" + root_.string(), "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  }

 private:
  static void Write(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  std::filesystem::path root_;
};

const Files& TheFiles() {
  static const std::unique_ptr<Files> files = std::make_unique<Files>();
  return *files;
}

// A run that must end with status 0 and print nothing of the reminders.
std::chrono::duration<double> Quiet(const std::vector<std::string>& argv,
                                    const std::string& directory) {
  const Spawned run = Spawn(argv, TheFiles().Environment(), "", directory);
  if (run.status != 0)
    throw std::runtime_error(argv[0] + " ended with " + std::to_string(run.status));
  if (run.out.find(AlarmText(1)) != std::string::npos)
    throw std::runtime_error(argv[0] + " showed a reminder: " + run.out);
  return run.elapsed;
}

std::chrono::duration<double> PelmoIn(const std::string& name) {
  return Quiet({PELMO_BINARY}, TheFiles().Path(name));
}

std::chrono::duration<double> True() { return Quiet({"/bin/true"}, TheFiles().Path("header")); }

std::chrono::duration<double> Remind() {
  return Quiet({"remind", "-q", TheFiles().Path("reminders.rem")}, TheFiles().Path("header"));
}

// Times `timed` and, beside it, `reference`; reports both medians and their
// ratio. One run of each first, untimed, shows that both work.
template <typename Timed, typename Reference>
void Compare(benchmark::State& state, const char* reference_name, Timed timed,
             Reference reference) {
  try {
    timed();
    reference();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  bench::TimeSideBySide(state, reference_name, timed, reference);
}

void BM_StartUpNothingDueAgainstTrue(benchmark::State& state) {
  Compare(
      state, "true", [] { return PelmoIn("header"); }, [] { return True(); });
}

void BM_HundredAlarmsAgainstRemind(benchmark::State& state) {
  Compare(
      state, "remind", [] { return PelmoIn("hundred"); }, [] { return Remind(); });
}

BENCHMARK(BM_StartUpNothingDueAgainstTrue)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_HundredAlarmsAgainstRemind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
