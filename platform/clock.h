// The system date, behind an interface so that tests can fix it.
#pragma once

namespace platform {

struct LocalDate {
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int year = 1994;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDate Today() = 0;
};

// The local calendar date of the system clock.
class SystemClock final : public Clock {
 public:
  // Reads the time zone at once, while a helper started before may still be
  // running.
  SystemClock();
  LocalDate Today() override;
};

}  // namespace platform
