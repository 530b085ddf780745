/*
 * Throws failures together with their source place, and turns that place into the address a report
 * prints.
 */
#include "console/failure.h"

#include <cstdio>
#include <string_view>

namespace console {

unsigned ModuleNumber(std::string_view file) {
  for (const Module& module : kModules) {
    // Only the ending is compared, because file_name() may carry leading directories.
    if (file.size() >= module.path.size() &&
        file.substr(file.size() - module.path.size()) == module.path)
      return module.number;
  }
  return 0;
}

void Fail(std::string_view message, console::SourceLocation where) {
  throw Failure{std::string(message), where};
}

std::string FailureAddress(const console::SourceLocation& where) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", ModuleNumber(where.file_name()) & 0xFFFF,
                static_cast<unsigned>(where.line()) & 0xFFFF);
  return address;
}

}  // namespace console
