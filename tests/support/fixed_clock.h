/*
 * A clock that gives the date it holds, which a test may change between calls.
 */
#pragma once

#include "platform/clock.h"

namespace testing_support {

class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(platform::LocalDate date) : date(date) {}
  platform::LocalDate Today() override { return date; }
  platform::LocalDate date;
};

}  // namespace testing_support
