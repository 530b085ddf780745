// The run's file system, as every file of store/ reaches it.
#pragma once

#include "platform/file_system.h"
#include "platform/services.h"

namespace store {

inline platform::FileSystem& Files() { return platform::InstalledFileSystem(); }

}  // namespace store
