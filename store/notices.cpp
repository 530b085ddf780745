/*
 * Gathers lines in one process-wide list, in the order added; taking them empties it for the next
 * take.
 */
#include "store/notices.h"

#include <utility>

namespace store {

namespace {

std::vector<std::string>& Notices() {
  static std::vector<std::string> notices;
  return notices;
}

}  // namespace

void AddNotice(std::string line) { Notices().push_back(std::move(line)); }

std::vector<std::string> TakeNotices() { return std::exchange(Notices(), {}); }

}  // namespace store
