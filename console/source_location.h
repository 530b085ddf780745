// Where a failure was raised, for the address in its report. clang 14 with
// libstdc++ has no std::source_location (it lacks the builtin libstdc++ asks
// for), and clang 15's names the function that takes it as a default argument
// instead of its caller; there a stand-in of the same face is made of the
// builtins. CMake's probe (console/CMakeLists.txt) sets
// PELMO_STD_SOURCE_LOCATION to say which.
#pragma once

#if PELMO_STD_SOURCE_LOCATION
#include <source_location>
#endif

namespace console {

#if PELMO_STD_SOURCE_LOCATION
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    SourceLocation location;
    location.file_ = file;
    location.function_ = function;
    location.line_ = line;
    location.column_ = column;
    return location;
  }
  constexpr SourceLocation() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

}  // namespace console
