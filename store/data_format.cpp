/*
 * Reads and builds the file's fields, ending the run before an out-of-range position or value is
 * used.
 */
#include "store/data_format.h"

#include "console/failure.h"

namespace store {

namespace {

// The pair that ends each half of a record: LF first, CR second.
constexpr const char* kRecordBreak = "\n\r";

}  // namespace

unsigned char ByteAt(const Text& content, std::size_t position) {
  // Tested before the subtraction below, where position 0 would wrap round.
  if (position < 1 || position > content.size()) console::Fail(console::kIllegalFunctionCall);
  return static_cast<unsigned char>(content[position - 1]);
}

DateTriple TripleAt(const Text& content, std::size_t position) {
  // With 6 bytes of content, position 4 is the last that works; 5 fails on byte 7.
  return DateTriple{ByteAt(content, position), ByteAt(content, position + 1),
                    ByteAt(content, position + 2)};
}

unsigned char DateByte(int value) {
  // Unchecked, 256 would become 0 in the cast.
  if (value < 0 || value > 255) console::Fail(console::kIllegalFunctionCall);
  return static_cast<unsigned char>(value);
}

Text EncodeTriple(const DateTriple& date) {
  return Text{static_cast<char>(date.month), static_cast<char>(date.day),
              static_cast<char>(date.year)};
}

Text EncodeRecord(const DateTriple& date, const Text& text) {
  return EncodeTriple(date) + kRecordBreak + text + kRecordBreak;
}

// Shorter content, even empty, gives false.
bool HasNoAlarms(const Text& content) { return content.size() == kHeaderLength; }

}  // namespace store
