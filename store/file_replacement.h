// How new content takes the data file's place. Where it can, through a
// temporary file beside it: written, given the old file's owner, mode and
// attributes, synced, renamed over it, and the rename synced, so that a crash
// at any moment leaves the old content or the new one, whole. Where the
// directory takes no new file, the file has other hard links, or its owner
// cannot be given to a new file, the content is written into the file
// itself, which stays the same file; a crash during that one write may leave
// a mix.
#pragma once

#include "console/text.h"
#include "store/trusted_files.h"

namespace store {

// 0 or the errno of the step that failed. On a failure before the new
// content took the old one's place the old content stays and no temporary
// is left; *made says whether it did (a failure after it: the change may not
// survive a power loss). Call it under the writers' lock with old, the
// file's content as read under it.
int ReplaceDataFile(const ResolvedFile& file, const console::Text& old,
                    const console::Text& content, bool* made);

}  // namespace store
