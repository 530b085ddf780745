#include "store/records.h"

#include <algorithm>
#include <cstddef>

namespace store {

// Positions below are counted from 1, as in the file.
void AlarmWalk(const Text& content, const std::function<void(const Alarm&)>& visit) {
  const std::size_t length = content.size();
  std::size_t pos = kFirstRecord;
  Alarm alarm;  // one for all, so that a text is copied into room it had
  do {
    alarm.date = TripleAt(content, pos);
    // The LF and CR at pos + 3 and pos + 4 are skipped unread; the text ends
    // at the next LF, or at the end of the content.
    const std::size_t text_start = pos + 5;
    std::size_t end;  // the position of that LF
    if (text_start > length) {
      end = text_start;
      alarm.text.clear();
    } else {
      std::size_t line_feed = content.find(kLineFeed, text_start - 1);
      end = line_feed == Text::npos ? length + 1 : line_feed + 1;
      alarm.text.assign(content, text_start - 1, end - text_start);
    }
    visit(alarm);
    pos = end + 2;  // over the LF and the CR behind it
  } while (pos + 4 <= length);
}

Text RecordSplit(const Text& content, const std::function<void(const Text& piece)>& visit) {
  Text piece;
  int counted = 0;
  for (std::size_t i = kFirstRecord - 1; i < content.size(); ++i) {
    piece += content[i];
    // From the fourth byte on, so that a date byte of 13 is never counted.
    if (content[i] == kCarriageReturn && piece.size() >= 4 && ++counted == 2) {
      visit(piece);
      piece.clear();
      counted = 0;
    }
  }
  return piece;
}

Text WithoutMarkedRecords(const Text& content, const std::vector<ReviewedRecord>& review) {
  Text kept = content.substr(0, kHeaderLength);
  auto unmatched = review.begin();
  RecordSplit(content, [&](const Text& piece) {
    const auto same = std::find_if(unmatched, review.end(),
                                   [&piece](const ReviewedRecord& r) { return r.piece == piece; });
    if (same != review.end()) {
      unmatched = same + 1;
      if (same->remove) return;
    }
    kept += piece;
  });
  return kept;
}

}  // namespace store
