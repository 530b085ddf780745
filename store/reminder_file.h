// The data file "nextdate.dat" and its whole-file operations; its layout is
// in store/data_format.h.
#pragma once

#include <cstdint>

#include "console/text.h"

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
// The first run: remove the empty file here, go to the root directory and
// write the placeholder header "111111" there.
void InitialiseDataFile();
// Puts content in the file's place in one step: on any failure the old file
// stays whole.
void ReplaceDataFile(const Text& content);

}  // namespace store
