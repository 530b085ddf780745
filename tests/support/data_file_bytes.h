// Data file contents for tests, spelled out byte by byte so that they do not
// lean on the encoder they check. Header-only: the fuzz targets use it too.
#pragma once

#include <string>

namespace testing_support {

// A date's three bytes: month, day, year - 1900.
inline std::string Bytes(int month, int day, int year_byte) {
  return {static_cast<char>(month), static_cast<char>(day), static_cast<char>(year_byte)};
}

// The due header: the backup and the defrag due date.
inline std::string Header(const std::string& backup, const std::string& defrag) {
  return backup + defrag;
}

// One alarm record: the date, LF, CR, the text, LF, CR.
inline std::string Record(int month, int day, int year_byte, const std::string& text) {
  return Bytes(month, day, year_byte) + "\n\r" + text + "\n\r";
}

}  // namespace testing_support
