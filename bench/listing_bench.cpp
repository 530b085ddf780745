// The listing at its largest: 4,680 alarms (a data file at the 32,767-byte
// limit), to a pipe against `cat` of the same text, and in a tmux pane
// against `cat` of that text to the pane. Beside the times, the program's
// peak memory against that of a listing of 10 alarms: rows go out as they
// leave the screen, so the peak does not grow with the listing. The peak is
// GNU time's: a program started straight from this process would count its
// memory too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/scratch.h"
#include "bench/side_by_side.h"
#include "bench/spawn.h"

using bench::kNothingDueHeader;
using bench::Spawn;
using bench::Spawned;

namespace {

constexpr int kMostAlarms = 4680;  // 6 + 4,680 x 7 bytes: 32,766
constexpr int kFewAlarms = 10;

// The header and `count` alarms of 1 January 2099 without text.
std::string Alarms(int count) {
  std::string content = kNothingDueHeader;
  for (int number = 1; number <= count; ++number)
    content += std::string{1, 1, static_cast<char>(199), '\n', '\r', '\n', '\r'};
  return content;
}

// The data files, the listing as text, and a tmux pane that sleeps, so that
// nothing but the run reads its terminal.
class Setting {
 public:
  Setting() {
    scratch_.Write("most/nextdate.dat", Alarms(kMostAlarms));
    scratch_.Write("few/nextdate.dat", Alarms(kFewAlarms));
    const Spawned listing = Spawn({PELMO_BINARY, "V"}, PipeEnvironment(), "", Path("most"));
    if (listing.status != 0) throw std::runtime_error("the listing failed");
    scratch_.Write("listing.txt", listing.out);
  }

  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // No terminal host: the first argument is the command.
  std::vector<std::string> PipeEnvironment() const {
    return {"HOME=" + scratch_.root().string(), "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8"};
  }
  // What a program started in the pane sees.
  std::vector<std::string> PaneEnvironment() const {
    std::vector<std::string> environment = tmux_.PaneVariables();
    environment.insert(environment.end(), {"TERM=tmux-256color", "HOME=" + scratch_.root().string(),
                                           "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"});
    return environment;
  }
  const std::string& Tty() const { return tmux_.tty(); }

 private:
  bench::ScratchDirectory scratch_{"pelmo-list-"};
  bench::PrivateTmux tmux_{scratch_.root(), "exec sleep 100000"};
};

Setting& TheSetting() {
  static const std::unique_ptr<Setting> setting = std::make_unique<Setting>();
  return *setting;
}

Spawned Checked(const Spawned& run, const char* what) {
  if (run.status != 0) throw std::runtime_error(std::string(what) + " failed");
  return run;
}

// The most memory, in kB, that argv held at once, run as by `spawn`.
template <typename Spawner>
long PeakKb(const std::vector<std::string>& argv, const std::string& file, Spawner spawn) {
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", file};
  timed.insert(timed.end(), argv.begin(), argv.end());
  Checked(spawn(timed), "/usr/bin/time");
  std::ifstream in(file);
  long peak_kb = 0;
  if (!(in >> peak_kb)) throw std::runtime_error("no peak from /usr/bin/time");
  return peak_kb;
}

// Times the listing beside `cat` of its text, and takes the peak memory of
// the listing and of a short one; spawn(argv, directory) starts a program.
template <typename Spawner, typename Cat>
void Compare(benchmark::State& state, Spawner spawn, Cat cat) {
  const Setting& setting = TheSetting();
  const auto listing = [&](const char* name) {
    return Checked(spawn({PELMO_BINARY, "V"}, setting.Path(name)), "pelmo V");
  };
  const auto peak = [&](const char* name) {
    return PeakKb({PELMO_BINARY, "V"}, setting.Path("peak"),
                  [&](const auto& argv) { return spawn(argv, setting.Path(name)); });
  };
  long peak_kb = 0;
  long few_peak_kb = 0;
  try {
    peak_kb = peak("most");
    few_peak_kb = peak("few");
    cat();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  bench::TimeSideBySide(
      state, "cat", [&] { return listing("most").elapsed; }, [&] { return cat().elapsed; });
  state.counters["peak_kb"] = static_cast<double>(peak_kb);
  state.counters["few_alarms_peak_kb"] = static_cast<double>(few_peak_kb);
}

void BM_ListingOf4680AlarmsToAPipeAgainstCat(benchmark::State& state) {
  const Setting& setting = TheSetting();
  Compare(
      state,
      [&](const std::vector<std::string>& argv, const std::string& directory) {
        return Spawn(argv, setting.PipeEnvironment(), "", directory);
      },
      [&] {
        return Checked(Spawn({"cat", setting.Path("listing.txt")}, setting.PipeEnvironment(), ""),
                       "cat");
      });
}

void BM_ListingOf4680AlarmsInAPaneAgainstCat(benchmark::State& state) {
  const Setting& setting = TheSetting();
  Compare(
      state,
      [&](const std::vector<std::string>& argv, const std::string& directory) {
        return Spawn(argv, setting.PaneEnvironment(), setting.Tty(), directory);
      },
      [&] {
        return Checked(
            Spawn({"cat", setting.Path("listing.txt")}, setting.PaneEnvironment(), setting.Tty()),
            "cat to the pane");
      });
}

BENCHMARK(BM_ListingOf4680AlarmsToAPipeAgainstCat)->Apply(bench::SideBySideRuns);
BENCHMARK(BM_ListingOf4680AlarmsInAPaneAgainstCat)->Apply(bench::SideBySideRuns);

}  // namespace
