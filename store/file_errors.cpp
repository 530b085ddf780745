#include "store/file_errors.h"

#include <errno.h>

#include <array>
#include <cstring>
#include <utility>

#include "console/failure.h"

namespace store {

namespace {

using console::kDiskFull;
using console::kFileNotFound;
using console::kPathFileAccessError;
using console::kPathNotFound;
using console::kPermissionDenied;
using console::kTooManyFiles;
using Op = FileOperation;

struct Rule {
  Op operation;
  std::array<int, 4> errors;  // unused places hold 0, which no failure reports
  std::string_view message;
};

// The one mapping from errno to message. The first rule that lists the errno
// for the operation wins; any other errno gets the operation's default below.
// EWOULDBLOCK stands beside EAGAIN for systems where the two differ.
constexpr std::array kRules{
    // A directory on the path is missing.
    Rule{Op::kOpen, {ENOENT, ENOTDIR}, kPathNotFound},
    Rule{Op::kCreate, {ENOENT, ENOTDIR}, kPathNotFound},
    Rule{Op::kDelete, {ENOTDIR}, kPathNotFound},

    // Access refused, a directory in the file's place included.
    Rule{Op::kOpen, {EACCES, EPERM, EROFS, EISDIR}, kPathFileAccessError},
    Rule{Op::kCreate, {EACCES, EPERM, EROFS, EISDIR}, kPathFileAccessError},
    Rule{Op::kChangeDirectory, {EACCES, EPERM}, kPathFileAccessError},

    // Locked or busy.
    Rule{Op::kOpen, {ETXTBSY, EBUSY, EAGAIN, EWOULDBLOCK}, kPermissionDenied},
    Rule{Op::kCreate, {ETXTBSY, EBUSY, EAGAIN, EWOULDBLOCK}, kPermissionDenied},
    Rule{Op::kRead, {ETXTBSY, EBUSY, EAGAIN, EWOULDBLOCK}, kPermissionDenied},
    Rule{Op::kWrite, {ETXTBSY, EBUSY, EAGAIN, EWOULDBLOCK}, kPermissionDenied},

    // No room to write; EFBIG, the file size limit, is the same to the user.
    Rule{Op::kWrite, {ENOSPC, EDQUOT, EFBIG}, kDiskFull},

    // No descriptor left, or no room for another directory entry: only the
    // open that makes the file says so; any other open is an access error.
    Rule{Op::kCreate, {EMFILE, ENFILE, ENOSPC, EDQUOT}, kTooManyFiles},

    // Deleting: an absent file, and every refusal, a busy file included.
    Rule{Op::kDelete, {ENOENT}, kFileNotFound},
    Rule{Op::kDelete, {EACCES, EPERM, EROFS, EISDIR}, kPathFileAccessError},
    Rule{Op::kDelete, {EBUSY}, kPathFileAccessError},
};

std::string_view DefaultMessage(Op operation) {
  // A root directory that cannot be reached is, to the user, not there.
  return operation == Op::kChangeDirectory ? kPathNotFound : kPathFileAccessError;
}

}  // namespace

std::string_view FileErrorMessage(FileOperation operation, int error) {
  for (const Rule& rule : kRules) {
    if (rule.operation != operation) continue;
    for (int listed : rule.errors) {
      if (listed != 0 && listed == error) return rule.message;
    }
  }
  return DefaultMessage(operation);
}

bool RefusesAccess(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return true;
    default:
      return false;
  }
}

bool RefusesChange(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void FailFileOperation(FileOperation operation, int error, const std::string& file,
                       console::SourceLocation where) {
  FailOnFile(FileErrorMessage(operation, error), file, std::strerror(error), where);
}

void FailOnFile(std::string_view message, const std::string& file, std::string cause,
                console::SourceLocation where) {
  throw console::Failure{std::string(message), where, file, std::move(cause)};
}

}  // namespace store
