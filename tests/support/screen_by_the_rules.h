// An item written to the screen model the slow way, as the rules say it goes
// in: the fit rule done by hand, then one byte at a time, the flags read back
// after each byte. The model's fast ways must end on the same screen.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace console {

inline void WriteItemByTheRules(ScreenModel& screen, std::string_view item) {
  const int columns_left = screen.PendingWrap() ? 1 : kColumns - screen.Column() + 1;
  if ((screen.Column() != 1 || screen.PendingWrap()) &&
      static_cast<int>(item.size()) > columns_left)
    screen.LineEnd();
  for (const char byte : item) {
    screen.WriteBytes(std::string(1, byte));
    (void)screen.Frame();
  }
}

}  // namespace console
