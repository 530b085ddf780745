// How a failed file operation is reported: the system's errno, read in the
// light of what was being done, picks one of the run's failure messages.
#pragma once

#include <string>
#include <string_view>

#include "console/source_location.h"

namespace store {

enum class FileOperation {
  kOpen,             // opening an existing file in one access mode
  kCreate,           // making the absent file
  kRead,             // taking the size, reading, or closing after a read
  kWrite,            // writing, or closing after a write (a delayed write error)
  kDelete,           // removing the file
  kChangeDirectory,  // going to the root directory
};

std::string_view FileErrorMessage(FileOperation operation, int error);

// Whether a failed open was a refusal of that access mode, so that the next
// mode is worth trying.
bool RefusesAccess(int error);

// Whether the permissions or a read-only file system refused a change, such
// as a new file in a directory: no failure of the disk, but a place where
// another way (the home directory, a write in place) may serve.
bool RefusesChange(int error);

// Ends the run with the report for error; file and the system's words for
// the error go with it, for the line on stderr.
[[noreturn]] void FailFileOperation(
    FileOperation operation, int error, const std::string& file,
    console::SourceLocation where = console::SourceLocation::current());
// The same with a message and a cause of its own.
[[noreturn]] void FailOnFile(std::string_view message, const std::string& file, std::string cause,
                             console::SourceLocation where = console::SourceLocation::current());

}  // namespace store
