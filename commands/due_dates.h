// The due dates that B, D and 2 count from today.
#pragma once

#include "store/data_format.h"

namespace commands {

// The backup due in 7 days and the defrag in 20, as the both-dates command
// sets them; the first run writes them too. Fails for a year outside 1900 to
// 2155.
store::DueHeader DueHeaderFromToday();

}  // namespace commands
