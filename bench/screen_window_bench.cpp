// The quiet daily check in a GNU screen window against one `screen -X`
// call, the least that reading the window back through screen costs. The
// window runs a sleeper, so nothing else reads its terminal; screen itself
// answers the cursor report. Each iteration times both sides one after the
// other, so that drift in the machine's load falls on both alike.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/spawn.h"

using bench::kNothingDueHeader;
using bench::Spawn;
using bench::Spawned;

namespace {

// A private screen session of one window that shows a command line and then
// sleeps; its sockets live in a directory of its own.
class PrivateWindow {
 public:
  PrivateWindow() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmo-screen-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directory(root_ / "sockets");
    chmod((root_ / "sockets").c_str(), 0700);
    session_ = "pelmo-bench";
    std::filesystem::create_directory(root_ / "data");
    std::ofstream(root_ / "data" / "nextdate.dat", std::ios::binary) << kNothingDueHeader;
    try {
      Screen({"-c", "/dev/null", "-dmS", session_, "sh", "-c",
              "tty > '" + (root_ / "tty").string() +
                  "'; printf 'C:\\\\> pelmo\\n'; exec sleep 100000"});
      for (int tries = 0; Tty().empty(); ++tries) {
        if (tries == 250) throw std::runtime_error("the window never started");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } catch (...) {
      Shutdown();
      throw;
    }
  }
  ~PrivateWindow() { Shutdown(); }
  PrivateWindow(const PrivateWindow&) = delete;
  PrivateWindow& operator=(const PrivateWindow&) = delete;

  // The program's daily check, started on the window's terminal.
  std::chrono::duration<double> RunPelmo() const {
    const Spawned run = Spawn({PELMO_BINARY}, Environment(), Tty(), (root_ / "data").string());
    if (run.status != 0) throw std::runtime_error("pelmo ended with " + std::to_string(run.status));
    return run.elapsed;
  }

  // One screen command from the window's surroundings: the hardcopy the
  // program asks for.
  std::chrono::duration<double> RunHardcopy() const {
    const Spawned run = Spawn(
        {"screen", "-S", session_, "-p", "0", "-X", "hardcopy", (root_ / "hardcopy").string()},
        Environment(), "");
    if (run.status != 0) throw std::runtime_error("screen -X failed");
    return run.elapsed;
  }

 private:
  std::vector<std::string> Environment() const {
    return {"STY=" + session_,
            "WINDOW=0",
            "TERM=screen",
            "SCREENDIR=" + (root_ / "sockets").string(),
            "HOME=" + root_.string(),
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8"};
  }

  std::string Tty() const {
    std::ifstream file(root_ / "tty");
    std::string tty;
    std::getline(file, tty);
    return tty;
  }

  void Screen(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "screen");
    const Spawned run = Spawn(arguments, Environment(), "");
    if (run.status != 0) throw std::runtime_error("screen " + arguments.at(1) + " failed");
  }

  void Shutdown() {
    try {
      Screen({"-S", session_, "-X", "quit"});
    } catch (const std::exception&) {
      // No session left to stop.
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path root_;
  std::string session_;
};

void BM_ScreenWindowNothingDueAgainstScreenX(benchmark::State& state) {
  static const std::unique_ptr<PrivateWindow> window = std::make_unique<PrivateWindow>();
  try {
    window->RunPelmo();
    window->RunHardcopy();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  bench::TimeSideBySide(
      state, "screen_x", [] { return window->RunPelmo(); }, [] { return window->RunHardcopy(); });
}

BENCHMARK(BM_ScreenWindowNothingDueAgainstScreenX)->Apply(bench::SideBySideRuns);

}  // namespace
