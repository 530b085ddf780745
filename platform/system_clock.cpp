/*
 * Reads the local date; the constructor calls tzset because localtime_r need not load the time
 * zone itself.
 */
#include <ctime>

#include "platform/clock.h"
#include "platform/compat.h"

namespace platform {

SystemClock::SystemClock() { tzset(); }

LocalDate SystemClock::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalDate{local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

}  // namespace platform
