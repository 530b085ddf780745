// What a run of the program costs with no screen to read back: its input
// /dev/null (or a file of keys), its output a pipe, as from a script. Four
// ratios: the daily check with nothing due against /bin/true started the same
// way, the least any program costs; the daily check over 100 alarms, none
// due, against `remind -q` over 100 reminders, none for today; the listing of
// 1,300 alarms against `remind -n` over as many reminders; and the review of
// 20 alarms that marks none against the listing of the same file. Each
// iteration times both sides one after the other, so that drift in the
// machine's load falls on both alike.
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

#include "bench/scratch.h"
#include "bench/side_by_side.h"
#include "bench/spawn.h"

using bench::kNothingDueHeader;
using bench::Spawn;
using bench::Spawned;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAlarms = 100;
constexpr int kListedAlarms = 1300;
constexpr int kErasedAlarms = 20;

std::string AlarmText(int number) { return "Alarm number " + std::to_string(number); }

// The header and `count` records dated 1 January 2099.
std::string Alarms(int count) {
  std::string content = kNothingDueHeader;
  for (int number = 1; number <= count; ++number)
    content += std::string{1, 1, static_cast<char>(199), '\n', '\r'} + AlarmText(number) + "\n\r";
  return content;
}

// The same reminders for remind.
std::string Reminders(int count) {
  std::string lines;
  for (int number = 1; number <= count; ++number)
    lines += "REM 1 Jan 2099 MSG " + AlarmText(number) + "\n";
  return lines;
}

// A directory tree with the data files and the reminder file, removed at exit.
class Files {
 public:
  Files() {
    scratch_.Write("header/nextdate.dat", kNothingDueHeader);
    scratch_.Write("hundred/nextdate.dat", Alarms(kAlarms));
    scratch_.Write("reminders.rem", Reminders(kAlarms));
    scratch_.Write("listed/nextdate.dat", Alarms(kListedAlarms));
    scratch_.Write("listed.rem", Reminders(kListedAlarms));
    scratch_.Write("erased/nextdate.dat", Alarms(kErasedAlarms));
    scratch_.Write("keep-all.keys", std::string(kErasedAlarms, 'n'));
  }

  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // No TMUX, STY or terminal: there is no screen to read back.
  std::vector<std::string> Environment() const {
    return {"HOME=" + scratch_.root().string(), "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8"};
  }

 private:
  bench::ScratchDirectory scratch_{"pelmo-start-up-"};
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

// A run whose output to a pipe must show the last of `count` alarms.
std::chrono::duration<double> Listing(const std::vector<std::string>& argv,
                                      const std::string& directory, int count,
                                      const std::string& input = "") {
  const Spawned run = Spawn(argv, TheFiles().Environment(), "", directory, input);
  if (run.status != 0)
    throw std::runtime_error(argv[0] + " ended with " + std::to_string(run.status));
  if (run.out.find(AlarmText(count)) == std::string::npos)
    throw std::runtime_error(argv[0] + " did not list every alarm: " + run.out.substr(0, 200));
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

// The listing of every alarm (V, the first argument where no screen can be
// read), against remind's list of the next date of every reminder.
void BM_ListingOf1300AlarmsAgainstRemindN(benchmark::State& state) {
  const auto pelmo = [] {
    return Listing({PELMO_BINARY, "V"}, TheFiles().Path("listed"), kListedAlarms);
  };
  const auto remind = [] {
    return Listing({"remind", "-n", TheFiles().Path("listed.rem")}, TheFiles().Path("header"),
                   kListedAlarms);
  };
  Compare(state, "remind_n", pelmo, remind);
}

// The review of every alarm with a key that marks none (E), against the
// listing of the same file: with nothing to erase it has nothing to write.
void BM_ReviewWithoutAMarkAgainstListing(benchmark::State& state) {
  const auto review = [] {
    return Listing({PELMO_BINARY, "E"}, TheFiles().Path("erased"), kErasedAlarms,
                   TheFiles().Path("keep-all.keys"));
  };
  const auto listing = [] {
    return Listing({PELMO_BINARY, "V"}, TheFiles().Path("erased"), kErasedAlarms);
  };
  Compare(state, "listing", review, listing);
}

BENCHMARK(BM_StartUpNothingDueAgainstTrue)->Apply(bench::SideBySideRuns);
BENCHMARK(BM_HundredAlarmsAgainstRemind)->Apply(bench::SideBySideRuns);
BENCHMARK(BM_ListingOf1300AlarmsAgainstRemindN)->Apply(bench::SideBySideRuns);
BENCHMARK(BM_ReviewWithoutAMarkAgainstListing)->Apply(bench::SideBySideRuns);

}  // namespace
