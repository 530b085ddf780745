// Shared by the benchmarks: timed runs of a program, and a due header with
// nothing due.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Every benchmark times the program that the build names.
#ifndef PELMO_BINARY
#error "PELMO_BINARY must name the pelmo program"
#endif

namespace bench {

// Both dates in 2099 (year byte 199): nothing is due.
inline const std::string kNothingDueHeader = {12, 31, static_cast<char>(199),
                                              12, 31, static_cast<char>(199)};

struct Spawned {
  int status = -1;
  std::chrono::duration<double> elapsed{};
  std::string out;
};

// Runs argv with exactly env, in directory, its standard streams on the file
// `streams` (or, when it is empty, stdin the file `input` or /dev/null and
// stdout a pipe).
Spawned Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& streams, const std::string& directory = "",
              const std::string& input = "");

}  // namespace bench
