// strace's trace of a run, as `strace -y -o FILE` writes it for one process,
// and the places in it that change the data file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace e2e {

struct Call {
  std::string name;  // "pwrite64"
  std::string text;  // the call without its result, the temp file's random name masked
  std::string result;
};

// The rename's temp file is "nextdate.dat.pelmo-tmp-", the run's number, "-"
// and six random characters.
inline constexpr const char* kTempMark = "nextdate.dat.pelmo-tmp-";
inline std::string MaskTempName(std::string text) {
  static const std::regex temp_name("nextdate\\.dat\\.pelmo-tmp-[0-9]+-[A-Za-z0-9]{6}");
  return std::regex_replace(text, temp_name, "nextdate.dat.pelmo-tmp-N-XXXXXX");
}

struct Trace {
  std::vector<Call> calls;
  bool killed = false;  // ended by SIGKILL
};

inline Trace ReadTrace(const std::filesystem::path& path) {
  Trace trace;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("+++ killed by SIGKILL")) trace.killed = true;
    if (line.empty() || line.starts_with("---") || line.starts_with("+++")) continue;
    const std::size_t paren = line.find('(');
    const std::size_t equals = line.rfind(" = ");
    if (paren == std::string::npos || equals == std::string::npos) continue;
    trace.calls.push_back(
        {line.substr(0, paren), MaskTempName(line.substr(0, equals)), line.substr(equals + 3)});
  }
  return trace;
}

inline bool TouchesDataFile(const Call& call) {
  return (call.text + call.result).find("nextdate.dat") != std::string::npos;
}

inline bool IsWrite(const Call& call) {
  static const std::set<std::string> writes = {"write",   "pwrite64", "writev",
                                               "pwritev", "fsync",    "fdatasync"};
  // The lock file's mark is best effort: a failed sync of it fails no run.
  return TouchesDataFile(call) && writes.contains(call.name) &&
         call.text.find(".pelmo-lock>") == std::string::npos;
}

// Everything that can change the data file or its temp file; reads, size
// queries, closes and opens that cannot create leave it as it was.
inline bool ChangesDataFile(const Call& call) {
  static const std::set<std::string> changes = {"unlink",   "unlinkat",  "rename",
                                                "renameat", "renameat2", "fchmod",
                                                "fchown",   "ftruncate", "truncate"};
  if (!TouchesDataFile(call)) return false;
  if (IsWrite(call) || changes.contains(call.name)) return true;
  return (call.name == "openat" || call.name == "openat2" || call.name == "open" ||
          call.name == "creat") &&
         call.text.find("O_CREAT") != std::string::npos;
}

// A place that `-e inject=NAME:...:when=ORDINAL` hits.
struct Target {
  std::string name;
  int ordinal = 0;   // among the calls of that name, from 1
  std::string text;  // the call as the recording shows it
};

inline Target TargetAt(const Trace& trace, std::size_t index) {
  const Call& call = trace.calls[index];
  const auto same_name = [&](const Call& c) { return c.name == call.name; };
  return {call.name,
          static_cast<int>(std::count_if(
              trace.calls.begin(), trace.calls.begin() + static_cast<long>(index) + 1, same_name)),
          call.text};
}

// Before each change, and at the call after the last one (killed there, the
// run has done all its changes).
inline std::vector<Target> KillTargets(const Trace& trace) {
  std::vector<Target> targets;
  std::size_t last = trace.calls.size();
  for (std::size_t i = 0; i < trace.calls.size(); ++i) {
    if (!ChangesDataFile(trace.calls[i])) continue;
    targets.push_back(TargetAt(trace, i));
    last = i;
  }
  if (last + 1 < trace.calls.size()) targets.push_back(TargetAt(trace, last + 1));
  return targets;
}

inline std::vector<Target> WriteTargets(const Trace& trace) {
  std::vector<Target> targets;
  for (std::size_t i = 0; i < trace.calls.size(); ++i)
    if (IsWrite(trace.calls[i])) targets.push_back(TargetAt(trace, i));
  return targets;
}

inline std::string Describe(const Target& target) {
  return target.name + " #" + std::to_string(target.ordinal) + ": " + target.text;
}

}  // namespace e2e
