// The ways a run stops early. A failure carries the report's message and the
// place in the program that raised it.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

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
  std::source_location where;
};

// Thrown by EndProgram: the run is over.
struct ProgramEnd {};
// Ctrl+C or Ctrl+Break at a line prompt.
struct Break {};
// Input came from a pipe or a file and ran out.
struct InputEnd {};

[[noreturn]] void Fail(std::string_view message,
                       std::source_location where = std::source_location::current());

// "XXXX:XXXX": the source file's module number, then the line.
std::string FailureAddress(const std::source_location& where);

}  // namespace console
