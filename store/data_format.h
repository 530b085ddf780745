// The byte layout of the data file "nextdate.dat", and the reading and
// writing of its fields.
//
// Layout (positions from 1, every field but a text one unsigned byte; no
// signature, count, padding or terminator):
//   1-3   backup due date   a DateTriple
//   4-6   defrag due date   a DateTriple
//   7-    alarm records back to back, oldest first, each n + 7 bytes:
//         a DateTriple, LF, CR, n bytes of text, LF, CR
// The first six bytes are the due header; a file of exactly 6 bytes holds
// no alarm. A loaded content is at most 32,767 bytes.
#pragma once

#include <cstddef>

#include "console/text.h"

namespace store {

using console::Text;

// A date as the file holds it.
struct DateTriple {
  unsigned char month = 0;
  unsigned char day = 0;   // not normalised: may run past the end of the month
  unsigned char year = 0;  // year - 1900
  bool operator==(const DateTriple&) const = default;
};

// The two due dates at the head of the file.
struct DueHeader {
  DateTriple backup;
  DateTriple defrag;
};

inline constexpr int kHeaderLength = 6;
inline constexpr int kBackupField = 1;  // where the due header's two dates start
inline constexpr int kDefragField = 4;
inline constexpr int kFirstRecord = kHeaderLength + 1;
inline constexpr char kLineFeed = 10;
inline constexpr char kCarriageReturn = 13;

// The byte at a 1-based position; a position outside the content fails the run.
unsigned char ByteAt(const Text& content, std::size_t position);
// The date at a 1-based position; a byte past the end fails the run.
DateTriple TripleAt(const Text& content, std::size_t position);
// A byte of a date; a value outside 0 to 255 fails the run.
unsigned char DateByte(int value);

Text EncodeTriple(const DateTriple& date);
// The date, LF, CR, the text, LF, CR.
Text EncodeRecord(const DateTriple& date, const Text& text);

// The due header and nothing after it.
bool HasNoAlarms(const Text& content);

}  // namespace store
