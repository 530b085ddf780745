// The data file "nextdate.dat" and its whole-file operations; its layout is
// in store/data_format.h. Every write goes one way: under a lock that all
// writing runs take, the file is read as it is at that moment, and the new
// content takes its place in one step. A run cut short leaves the old file
// whole, and no run undoes what another wrote meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "console/text.h"
#include "store/data_format.h"

namespace store {

using console::Text;

inline constexpr const char* kDataFileName = "nextdate.dat";

struct ResolvedFile;

// While this lives, what a probe found the data file to be serves the load
// that follows it, so that a quiet run looks the name up from the root once;
// the load still opens only the file that was checked, and looks again
// where it has gone. Any other operation on the file drops what was kept.
// Without one, as in most tests, every operation looks afresh.
class KeptProbe {
 public:
  KeptProbe();
  ~KeptProbe();
  KeptProbe(const KeptProbe&) = delete;
  KeptProbe& operator=(const KeptProbe&) = delete;

  void Keep(std::unique_ptr<ResolvedFile> found);
  // What was kept, no longer kept; null when nothing was.
  std::unique_ptr<ResolvedFile> Take();

 private:
  std::unique_ptr<ResolvedFile> found_;
  KeptProbe* outer_;
};

// What a probe makes of a data file here that may not be trusted.
enum class Refused { kFails, kCountsAsEmpty };

// The file's length, 0 when it is absent; makes nothing. One that may not be
// trusted counts as absent, or fails, as refused says. A file it found is
// kept for the next load (KeptProbe).
std::int64_t ProbeDataFile(Refused refused = Refused::kFails);
// The file's whole content.
Text LoadDataFile();
// Writes content over positions 1 to its length, creating the file when
// absent; never shortens the file.
void SaveDataFile(const Text& content);
void DeleteDataFile();
// A directory whose data file is empty has none of its own: removes that
// file and makes the root directory current for the rest of the run.
void UseRootDataFile();
// The first run: writes the due header into the empty data file.
void InitialiseDataFile(const DueHeader& header);
// Fails the run, with the report its write would give, when the file may
// not be written; changes nothing. For a command to call before it asks.
void CheckDataFileWritable();
// Saves what change makes of the file's content as it is under the lock, as
// SaveDataFile would: bytes past the new content's end are kept. The file
// must still be there ("File not found").
void UpdateDataFile(const std::function<Text(const Text& now)>& change);
// The same, but what change gives is the whole new file, which may be
// shorter.
void RewriteDataFile(const std::function<Text(const Text& now)>& change);

}  // namespace store
