// The data file "nextdate.dat" and its whole-file operations; its layout is
// in store/data_format.h.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "store/data_format.h"

namespace store {

using console::Text;

inline constexpr const char* kDataFileName = "nextdate.dat";

// The file's length; creates it empty when absent.
std::int64_t ProbeDataFile();
// The file's whole content.
Text LoadDataFile();
// Writes content over positions 1 to its length; never shortens the file.
void SaveDataFile(const Text& content);
void DeleteDataFile();
// A directory whose data file is empty has none of its own: removes that
// file and makes the root directory current for the rest of the run.
void UseRootDataFile();
// The first run: writes the due header into the empty data file.
void InitialiseDataFile(const DueHeader& header);
// Puts content in the file's place in one step: on any failure the old file
// stays whole.
void ReplaceDataFile(const Text& content);

}  // namespace store
