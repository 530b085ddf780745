// The benchmarks' own main: the usual console report, then every figure that
// has a floor as one line, its median as a ratio to the floor's median.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Ratio {
  std::string name;
  double ratio = 0;
  double median_ms = 0;
  std::string floor;
  double floor_median_ms = 0;
};

// Prints the usual report as results come in and sets aside a Ratio for each run that has one,
// since the summary must wait until the last benchmark is done.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Failed runs may lack usable counters, and a run without "ratio" has no floor to be
      // compared with.
      if (run.error_occurred || run.counters.count("ratio") == 0) continue;
      Ratio ratio;
      ratio.name = run.run_name.function_name;
      ratio.ratio = run.counters.at("ratio");
      // The floor's name is known only from its counter's key: "cat_median_ms" has 13 characters,
      // and dropping the 10 of the suffix leaves "cat". Other counters, such as "peak_kb", match
      // neither test.
      for (const auto& [key, counter] : run.counters) {
        const std::string suffix = "_median_ms";
        if (key == "median_ms") {
          ratio.median_ms = counter;
        } else if (key.size() > suffix.size() &&
                   key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
          ratio.floor = key.substr(0, key.size() - suffix.size());
          ratio.floor_median_ms = counter;
        }
      }
      ratios_.push_back(ratio);
    }
  }

  void PrintRatios() const {
    if (ratios_.empty()) return;
    std::printf("\nEach figure as a ratio to its floor (medians, measured side by side):\n");
    for (const Ratio& r : ratios_)
      std::printf("  %-45s %6.2f x %-12s (%.2f ms against %.2f ms)\n", r.name.c_str(), r.ratio,
                  r.floor.c_str(), r.median_ms, r.floor_median_ms);
  }

 private:
  std::vector<Ratio> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken the flags it knows out of argv, so whatever remains is a mistake.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colour codes go only to a terminal; in a file or pipe they would clutter the text.
  RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_Color : RatioReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
