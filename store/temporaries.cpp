/*
 * Builds the names of temporaries and parses them back, so that a sweep of a directory can tell
 * which process made each one. The sweep removes a file only after its name, its process and its
 * status have all passed.
 */
#include "store/temporaries.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace store {

namespace {

constexpr std::string_view kMark = ".pelmo-tmp-";
constexpr std::size_t kRandomLength = 6;  // CreateUnique's

bool AllDigits(std::string_view text) {
  // Nine digits at most keep the number within an int, so std::stoi below cannot throw: 999999999
  // passes, 4294967296 does not.
  return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

bool AllLettersOrDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::string TemporaryPrefix(const std::string& file, int process) {
  return file + std::string(kMark) + std::to_string(process) + "-";
}

bool IsTemporaryName(const std::string& name, const std::string& data_name, int* process) {
  std::string_view rest = name;
  if (!rest.starts_with(data_name)) return false;
  rest.remove_prefix(data_name.size());
  if (!rest.starts_with(kMark)) return false;
  rest.remove_prefix(kMark.size());
  // With data_name "nextdate.dat", the name "nextdate.dat.pelmo-tmp-41-aB3xY9" leaves "41-aB3xY9"
  // here: process 41, then exactly six characters.
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash))) return false;
  const std::string_view random = rest.substr(dash + 1);
  if (random.size() != kRandomLength || !AllLettersOrDigits(random)) return false;
  *process = std::stoi(std::string(rest.substr(0, dash)));
  return true;
}

void RemoveDeadTemporaries(platform::FileSystem& files, int directory,
                           const std::string& data_name) {
  std::vector<std::string> names;
  if (files.ListDirectory(directory, &names) != 0) return;
  for (const std::string& name : names) {
    int process = 0;
    if (!IsTemporaryName(name, data_name, &process)) continue;
    // A number that the system has since given to another process counts as alive, so that
    // leftover stays until a later sweep.
    if (process == files.ProcessId() || files.ProcessExists(process)) continue;
    platform::FileStatus status;
    if (files.Status(directory, name, &status) != 0 ||
        status.kind != platform::FileKind::kRegular || status.owner != files.UserId())
      continue;
    files.Remove(directory, name);
  }
}

}  // namespace store
