// How long the real program's daily check takes when it has nothing to show,
// run in a private tmux pane as a user's shell would start it. Three ratios:
// against one `tmux display -p` call, what reading the screen back through
// tmux's own client costs; against the floor program, which does only the
// work no quiet run can skip (its start, one request to the pane's server,
// the 6-byte file, the clock); and a file of 32,767 bytes of alarms, none
// due, against the bare 6-byte header. Each iteration times both sides of its
// ratio one after the other, so that drift in the machine's load falls on
// both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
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

#ifndef PELMO_FLOOR_BINARY
#error "PELMO_FLOOR_BINARY must name the floor program"
#endif

using bench::kNothingDueHeader;
using bench::Spawn;
using bench::Spawned;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargestContent = 32767;

std::string Record(const std::string& text) {
  return std::string{1, 1, static_cast<char>(199), '\n', '\r'} + text + "\n\r";
}

// The header, then records dated 2099 up to exactly the largest loadable length.
std::string LargeContent() {
  std::string content = kNothingDueHeader;
  const std::string text(30, 'x');
  while (content.size() + Record(text).size() + Record("").size() <= kLargestContent)
    content += Record(text);
  content += Record(std::string(kLargestContent - content.size() - Record("").size(), 'y'));
  return content;
}

// A private tmux server with one 80x25 pane whose screen shows a command line
// on row 1 and the cursor on row 2, as after typing "pelmo" at a prompt. The
// pane runs a sleeper, so nothing else reads its terminal.
class PrivatePane {
 public:
  PrivatePane() {
    for (int tries = 0; Capture().rfind("0 1\n", 0) != 0; ++tries) {
      if (tries == 250) throw std::runtime_error("the pane never showed its command line");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // A directory holding a data file with content, to run the program in.
  std::string DataDirectory(const std::string& name, const std::string& content) const {
    scratch_.Write(name + "/nextdate.dat", content);
    return scratch_.Path(name);
  }

  // What a program started in the pane sees of its surroundings.
  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = tmux_.PaneVariables();
    environment.insert(environment.end(), {"HOME=" + scratch_.root().string(),
                                           "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"});
    return environment;
  }

  // The cursor, then every cell: the same one call with which the program reads the screen.
  std::string Capture() const {
    return tmux_.Tmux({"display", "-p", "-t", tmux_.pane(), "#{cursor_x} #{cursor_y}", ";",
                       "capture-pane", "-p", "-N", "-t", tmux_.pane()});
  }

  // The program's daily check in directory, from the pane's terminal.
  std::chrono::duration<double> RunPelmo(const std::string& directory) const {
    return RunFromPane(PELMO_BINARY, directory);
  }

  // The floor program, started the same way.
  std::chrono::duration<double> RunFloor(const std::string& directory) const {
    return RunFromPane(PELMO_FLOOR_BINARY, directory);
  }

  // One `tmux display -p` from the pane's surroundings, its answer read
  // through a pipe as the program reads it.
  std::chrono::duration<double> RunDisplay() const {
    const Spawned run =
        Spawn({"tmux", "display", "-p", "-t", tmux_.pane(), "#{cursor_x} #{cursor_y}"},
              Environment(), "");
    if (run.status != 0) throw std::runtime_error("tmux display failed");
    return run.elapsed;
  }

 private:
  std::chrono::duration<double> RunFromPane(const std::string& program,
                                            const std::string& directory) const {
    const Spawned run = Spawn({program}, Environment(), tmux_.tty(), directory);
    if (run.status != 0)
      throw std::runtime_error(program + " ended with " + std::to_string(run.status));
    return run.elapsed;
  }

  bench::ScratchDirectory scratch_{"pelmo-bench-"};
  bench::PrivateTmux tmux_{scratch_.root(), "printf 'C:\\\\> pelmo\\n'; exec sleep 100000"};
};

PrivatePane& Pane() {
  static std::unique_ptr<PrivatePane> pane = std::make_unique<PrivatePane>();
  return *pane;
}

// Times measured with `timed` and, beside it, with `reference`; reports the
// medians of both and their ratio. The pane must look the same afterwards:
// the daily check had nothing to show.
template <typename Timed, typename Reference>
void Compare(benchmark::State& state, const char* reference_name, Timed timed,
             Reference reference) {
  PrivatePane& pane = Pane();
  const std::string before = pane.Capture();
  bench::TimeSideBySide(state, reference_name, timed, reference);
  if (pane.Capture() != before) state.SkipWithError("the daily check changed the pane");
}

void BM_DailyCheckNothingDueAgainstTmuxDisplay(benchmark::State& state) {
  const std::string header = Pane().DataDirectory("header", kNothingDueHeader);
  Compare(
      state, "display", [&] { return Pane().RunPelmo(header); },
      [] { return Pane().RunDisplay(); });
}

void BM_DailyCheckNothingDueAgainstFloor(benchmark::State& state) {
  const std::string header = Pane().DataDirectory("header", kNothingDueHeader);
  Compare(
      state, "floor", [&] { return Pane().RunPelmo(header); },
      [&] { return Pane().RunFloor(header); });
}

void BM_DailyCheckLargeFileAgainstHeaderOnly(benchmark::State& state) {
  const std::string header = Pane().DataDirectory("header", kNothingDueHeader);
  const std::string large = Pane().DataDirectory("large", LargeContent());
  Compare(
      state, "header_only", [&] { return Pane().RunPelmo(large); },
      [&] { return Pane().RunPelmo(header); });
}

BENCHMARK(BM_DailyCheckNothingDueAgainstTmuxDisplay)->Apply(bench::SideBySideRuns);
BENCHMARK(BM_DailyCheckNothingDueAgainstFloor)->Apply(bench::SideBySideRuns);
BENCHMARK(BM_DailyCheckLargeFileAgainstHeaderOnly)->Apply(bench::SideBySideRuns);

}  // namespace
