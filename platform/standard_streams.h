// The process's standard streams as main meets and leaves them: descriptors a
// caller closed, the lines for standard error, and the signal of a file size
// limit on output written to a file.
#pragma once

#include <string>

namespace platform {

// Opens each of descriptors 0, 1 and 2 that the caller closed on /dev/null,
// so that no file the run opens takes its number (the help screen would go
// into the data file). False when one could not be opened.
bool OpenStandardDescriptors();

// Writes text as it is to standard output, or to standard error.
void PrintOut(const std::string& text, bool to_error = false);
// Writes line and a line end to standard error.
void PrintError(const std::string& line);

// path, when relative, joined to the current directory.
std::string AbsolutePath(const std::string& path);

// A file size limit (ulimit -f) then fails the write, which is reported,
// instead of ending the process.
void IgnoreFileSizeLimit();

}  // namespace platform
