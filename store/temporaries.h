// The temporary files through which the data file is replaced. Their names
// carry a mark no user would choose and the number of the run that made
// them, so that only this program's own leftovers are ever removed.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace store {

// What CreateUnique is given for a temporary of file made by process:
// "<file>.pelmo-tmp-<process>-", to which six letters or digits are added.
std::string TemporaryPrefix(const std::string& file, int process);

// Whether name, in the directory of the data file called data_name, is a
// temporary of it; *process is the run that made it.
bool IsTemporaryName(const std::string& name, const std::string& data_name, int* process);

// Removes the temporaries of the data file called data_name in directory
// that runs which died left: regular files of the user, of a run that is
// gone. Call it under the writers' lock, so that no live run is making one.
// Best effort: one that cannot go stays.
void RemoveDeadTemporaries(platform::FileSystem& files, int directory,
                           const std::string& data_name);

}  // namespace store
