// The two readers of the alarm records: the walk of the daily check and the
// listing, and the split of the review; and what the review's marks take out
// of the file.
#pragma once

#include <functional>
#include <vector>

#include "store/data_format.h"

namespace store {

struct Alarm {
  DateTriple date;
  Text text;
};

// The records from position 7 on, in file order: dates by position, each text
// up to the next LF. Fails when a date byte lies past the end.
void AlarmWalk(const Text& content, const std::function<void(const Alarm&)>& visit);

// One piece per record, cut after every second CR that is at least a piece's
// fourth byte. Gives the remainder after the last piece.
Text RecordSplit(const Text& content, const std::function<void(const Text& piece)>& visit);

// One piece of the review, and whether the user marked it for removal.
struct ReviewedRecord {
  Text piece;
  bool remove = false;
};

// The content, as it is now, without the records marked in the review: its
// header, then each of its pieces but those that stand for a marked one. A
// piece stands for the first reviewed piece with the same bytes after the one
// the piece before it stood for, so records that other runs removed or added
// since the review (and a changed header) stay as they are now. The
// remainder is dropped.
Text WithoutMarkedRecords(const Text& content, const std::vector<ReviewedRecord>& review);

}  // namespace store
