#include "console/failure.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace console {

namespace {

// Module numbers of the report's address: the folder in the high byte, the
// file in the low byte. A file not listed reports 0000.
struct Module {
  std::string_view path;
  unsigned number;
};
constexpr std::array kModules{
    Module{"app/start_up.cpp", 0x1001},         Module{"app/command_word.cpp", 0x1002},
    Module{"app/help.cpp", 0x1003},             Module{"store/reminder_file.cpp", 0x2001},
    Module{"store/records.cpp", 0x2002},        Module{"store/file_errors.cpp", 0x2003},
    Module{"calendar/calendar.cpp", 0x3001},    Module{"commands/daily_check.cpp", 0x4001},
    Module{"commands/due_dates.cpp", 0x4002},   Module{"commands/add_alarm.cpp", 0x4003},
    Module{"commands/erase_alarms.cpp", 0x4004}, Module{"commands/view_stored_data.cpp", 0x4005},
    Module{"console/console.cpp", 0x5001},      Module{"console/screen_model.cpp", 0x5002},
    Module{"console/text.cpp", 0x5003},         Module{"console/line_rules.cpp", 0x5004},
};

unsigned ModuleNumber(std::string_view file) {
  for (const Module& module : kModules) {
    if (file.size() >= module.path.size() &&
        file.substr(file.size() - module.path.size()) == module.path)
      return module.number;
  }
  return 0;
}

}  // namespace

void Fail(std::string_view message, std::source_location where) {
  throw Failure{std::string(message), where};
}

std::string FailureAddress(const std::source_location& where) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", ModuleNumber(where.file_name()) & 0xFFFF,
                static_cast<unsigned>(where.line()) & 0xFFFF);
  return address;
}

}  // namespace console
