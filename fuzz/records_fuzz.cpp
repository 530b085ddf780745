// AlarmWalk and RecordSplit over any content, and against each other on
// well-formed contents built from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "console/failure.h"
#include "store/records.h"
#include "tests/support/data_file_bytes.h"

namespace {

using store::Text;

struct Record {
  unsigned char month, day, year;
  Text text;
  bool operator==(const Record&) const = default;
};

Text Bytes(const Record& record) {
  return testing_support::Record(record.month, record.day, record.year, record.text);
}

// Every content: the walk fails exactly when the first date does not fit
// (content up to 8 bytes), and the texts are LF-free runs of the content.
void RunOnAnyContent(const Text& content) {
  bool failed = false;
  try {
    store::AlarmWalk(content, [&](const store::Alarm& alarm) {
      FUZZ_CHECK(alarm.text.find('\n') == Text::npos);
      FUZZ_CHECK(content.find(alarm.text, store::kHeaderLength) != Text::npos);
    });
  } catch (const console::Failure& failure) {
    FUZZ_CHECK(failure.message == console::kIllegalFunctionCall);
    failed = true;
  }
  FUZZ_CHECK(failed == (content.size() <= 8));

  // The pieces and the remainder are the alarm area cut up, nothing lost; a
  // piece ends at its second counted CR, the first one its fourth byte at the
  // earliest.
  Text joined;
  const Text remainder = store::RecordSplit(content, [&](const Text& piece) {
    FUZZ_CHECK(piece.size() >= 5 && piece.back() == '\r');
    joined += piece;
  });
  joined += remainder;
  FUZZ_CHECK(joined == (content.size() > 6 ? content.substr(6) : Text()));
}

std::vector<Record> Walked(const Text& content) {
  std::vector<Record> records;
  store::AlarmWalk(content, [&](const store::Alarm& alarm) {
    records.push_back({alarm.date.month, alarm.date.day, alarm.date.year, alarm.text});
  });
  return records;
}

// A piece of a well-formed content is one whole record.
std::vector<Record> Split(const Text& content, Text& remainder) {
  std::vector<Record> records;
  remainder = store::RecordSplit(content, [&](const Text& piece) {
    FUZZ_CHECK(piece.size() >= 7);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(piece[at]); };
    records.push_back({byte(0), byte(1), byte(2), piece.substr(5, piece.size() - 7)});
    FUZZ_CHECK(Bytes(records.back()) == piece);
  });
  return records;
}

// A well-formed content: header, then records whose texts hold no LF or CR.
// Both readers give back exactly those records; a tail of up to four bytes
// after the last record changes neither.
void CompareOnWellFormed(FuzzedDataProvider& input) {
  const Text tail = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 4));
  Text content = input.ConsumeBytesAsString(store::kHeaderLength);
  content.resize(store::kHeaderLength, '1');
  std::vector<Record> records;
  while (input.remaining_bytes() > 0 && content.size() < 30000) {
    Record record;
    record.month = input.ConsumeIntegral<unsigned char>();
    record.day = input.ConsumeIntegral<unsigned char>();
    record.year = input.ConsumeIntegral<unsigned char>();
    for (char c : input.ConsumeRandomLengthString(300)) {
      if (c != '\n' && c != '\r') record.text += c;
    }
    content += Bytes(record);
    records.push_back(record);
  }

  for (const Text& whole : {content, content + tail}) {
    const Text expected_remainder = whole.substr(content.size());
    Text remainder;
    FUZZ_CHECK(Split(whole, remainder) == records);
    FUZZ_CHECK(remainder == expected_remainder);
    if (!records.empty()) FUZZ_CHECK(Walked(whole) == records);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunOnAnyContent(Text(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  CompareOnWellFormed(input);
  return 0;
}
