// The ways a run stops early. A failure carries the report's message and the
// place in the program that raised it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/source_location.h"

namespace console {

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kPathFileAccessError = "Path/File access error";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kDiskFull = "Disk full";

struct Failure {
  std::string message;
  console::SourceLocation where;
  // For the line on stderr after the run: the file a failed file operation
  // was about, and what the system said, where there was one.
  std::string file{};
  std::string cause{};
};

// Thrown by EndProgram: the run is over.
struct ProgramEnd {};
// Ctrl+C or Ctrl+Break at a line prompt, or Ctrl+C at a wait for a key.
struct Break {};
// Input came from a pipe or a file and ran out.
struct InputEnd {};

[[noreturn]] void Fail(std::string_view message,
                       console::SourceLocation where = console::SourceLocation::current());

// Module numbers of the report's address: the folder in the high byte, the
// file in the low byte. Exactly the source files that raise a failure are
// listed; a test holds the list to the tree.
struct Module {
  std::string_view path;
  unsigned number;
};
inline constexpr std::array kModules{
    Module{"store/reminder_file.cpp", 0x2001},  Module{"store/data_format.cpp", 0x2002},
    Module{"store/writer_lock.cpp", 0x2003},    Module{"commands/due_dates.cpp", 0x4002},
    Module{"commands/field_value.cpp", 0x4006}, Module{"console/screen_model.cpp", 0x5002},
    Module{"console/text.cpp", 0x5003},
};

// The module number of a source file's path, or 0 for a file not listed.
unsigned ModuleNumber(std::string_view file);

// "XXXX:XXXX": the source file's module number, then the line.
std::string FailureAddress(const console::SourceLocation& where);

}  // namespace console
