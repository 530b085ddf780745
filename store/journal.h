// The rollback journal of a write into the data file itself. Before the
// file is touched, the bytes the write will change are saved beside it in
// "<file>.pelmo-journal" and synced; once the new bytes are synced the
// journal goes. A run that finds one, under the writers' lock, puts the old
// bytes back first, so that a crash or a power loss at any point of a write
// in place leaves the old content or the new one.
#pragma once

#include <string>

#include "console/text.h"
#include "store/trusted_files.h"

namespace store {

// The journal's name beside the data file called name.
std::string JournalOf(const std::string& name);

// Whether a journal stands beside file: a write in place of it did not end.
bool JournalLeft(const ResolvedFile& file);

// Puts back what a journal beside file saved, and removes it. One that was
// never whole (its run died while writing it) is only removed: the file was
// not touched yet. 0 when there was none; else the errno of the step that
// failed, and the journal stays for the next run.
int RollBack(const ResolvedFile& file);

// Writes content into the open file handle, whose content is old, under a
// journal. 0, or the errno of the step that failed; a failure before the
// new bytes were synced puts the old ones back, one after sets *made.
// Closes handle.
int WriteInPlace(const ResolvedFile& file, int handle, const console::Text& old,
                 const console::Text& content, bool* made);

}  // namespace store
