// The two readers of the alarm records: the walk of the daily check and the
// listing, and the split of the review.
#pragma once

#include <functional>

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

}  // namespace store
