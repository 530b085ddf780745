// Lines that a run leaves for stderr, printed once the terminal is put back:
// where it did otherwise than its user may expect, and why.
#pragma once

#include <string>
#include <vector>

namespace store {

void AddNotice(std::string line);
// The lines so far, each once.
std::vector<std::string> TakeNotices();

}  // namespace store
