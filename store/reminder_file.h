// The data file "nextdate.dat" and its whole-file operations.
//
// Layout (positions from 1, every field but a text one unsigned byte; no
// signature, count, padding or terminator):
//   1-3   backup due date   month, day (not normalised), year - 1900
//   4-6   defrag due date   month, day (not normalised), year - 1900
//   7-    alarm records back to back, oldest first, each n + 7 bytes:
//         month, day, year byte, LF, CR, n bytes of text, LF, CR
// The first six bytes are the due header; a file of exactly 6 bytes holds
// no alarm. A loaded content is at most 32,767 bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "console/text.h"
#include "platform/file_system.h"

namespace store {

using console::Text;

inline constexpr const char* kDataFileName = "nextdate.dat";
inline constexpr int kHeaderLength = 6;

void UseFileSystem(platform::FileSystem& file_system);

// The file's length; creates it empty when absent.
std::int64_t ProbeDataFile();
// The file's whole content.
Text LoadDataFile();
// Writes content over positions 1 to its length; never shortens the file.
void SaveDataFile(const Text& content);
void DeleteDataFile();
// The first run: remove the empty file here, go to the root directory and
// write the placeholder header "111111" there.
void InitialiseDataFile();
// Puts content in the file's place in one step: on any failure the old file
// stays whole.
void ReplaceDataFile(const Text& content);

struct Alarm {
  unsigned char month = 0;
  unsigned char day = 0;
  unsigned char year = 0;  // year - 1900
  Text text;
};

// The records from position 7 on, in file order: dates by position, each text
// up to the next LF. Fails when a date byte lies past the end.
void AlarmWalk(const Text& content, const std::function<void(const Alarm&)>& visit);

// One piece per record, cut after every second CR that is at least a piece's
// fourth byte. Gives the remainder after the last piece.
Text RecordSplit(const Text& content, const std::function<void(const Text& piece)>& visit);

}  // namespace store
