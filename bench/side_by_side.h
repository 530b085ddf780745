// Times a run and, beside it in the same iteration, its floor, so that drift
// in the machine's load falls on both alike; reports both medians and their
// ratio as the benchmark's counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

inline double MedianMs(std::vector<double> seconds) {
  if (seconds.empty()) return 0;
  std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
  return seconds[seconds.size() / 2] * 1000;
}

template <typename Timed, typename Reference>
void TimeSideBySide(benchmark::State& state, const char* reference_name, Timed timed,
                    Reference reference) {
  std::vector<double> measured;
  std::vector<double> references;
  for (auto _ : state) {
    const double seconds = timed().count();
    state.SetIterationTime(seconds);
    measured.push_back(seconds);
    references.push_back(reference().count());
  }
  const double median = MedianMs(measured);
  const double reference_median = MedianMs(references);
  state.counters["median_ms"] = median;
  state.counters[std::string(reference_name) + "_median_ms"] = reference_median;
  state.counters["ratio"] = reference_median > 0 ? median / reference_median : 0;
}

// How each side-by-side benchmark is run, for Apply: the iteration times are
// the timed run's, in milliseconds, for two seconds at the least.
inline void SideBySideRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

}  // namespace bench
