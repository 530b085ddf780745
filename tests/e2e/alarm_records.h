// The alarms of a data file as the tests count them: the 6-byte header, then
// records of a 3-byte date, LF, CR, the text, LF, CR.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace e2e {

// The texts of the alarm records after the header, each record read whole;
// with date given, each record must carry that date. A record that is cut
// short or torn is a test failure, and the texts end there.
inline std::multiset<std::string> AlarmTexts(const std::string& data,
                                             const std::string& date = "") {
  std::multiset<std::string> texts;
  EXPECT_GE(data.size(), 6u) << "no header";
  for (std::size_t at = 6; at < data.size();) {
    const std::size_t end = data.find('\n', at + 5);
    const bool whole = at + 5 <= data.size() && data.compare(at + 3, 2, "\n\r") == 0 &&
                       (date.empty() || data.compare(at, 3, date) == 0) &&
                       end != std::string::npos && end + 1 < data.size() && data[end + 1] == '\r';
    if (!whole) {
      ADD_FAILURE() << "a torn record at byte " << at + 1 << ": "
                    << testing::PrintToString(data.substr(at, 40));
      break;
    }
    texts.insert(data.substr(at + 5, end - at - 5));
    at = end + 2;
  }
  return texts;
}

}  // namespace e2e
