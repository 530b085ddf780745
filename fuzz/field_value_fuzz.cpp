// FieldValue, and the alarm date made of such fields, on any text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "check.h"
#include "calendar/calendar.h"
#include "commands/alarm_date.h"
#include "commands/field_value.h"
#include "console/failure.h"

namespace {

using console::Text;

// The value, or nullopt when the field fails; the only failure is Overflow.
std::optional<float> Value(const Text& field) {
  try {
    const float value = commands::FieldValue(field);
    FUZZ_CHECK(std::isfinite(value));
    return value;
  } catch (const console::Failure& failure) {
    FUZZ_CHECK(failure.message == console::kOverflow);
    return std::nullopt;
  }
}

bool SameOutcome(const std::optional<float>& a, const std::optional<float>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;  // 0 and -0 are the same date byte
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text field(reinterpret_cast<const char*>(data), size);
  const std::optional<float> value = Value(field);

  // A date field of at most two characters is always between -9 and 99.
  if (field.size() <= 2) FUZZ_CHECK(value && *value >= -9 && *value <= 99);

  // Blanks, tabs and line feeds count nowhere.
  Text squeezed;
  for (char c : field) {
    if (c != ' ' && c != '\t' && c != '\n') squeezed += c;
  }
  FUZZ_CHECK(SameOutcome(Value(squeezed), value));

  // A date entry is taken or refused; it never ends the run. Its fields are
  // at most two characters, or digits only.
  try {
    const std::optional<store::DateTriple> date =
        commands::AlarmDate(field, calendar::Date{12, 31, 2155});
    if (date) FUZZ_CHECK(date->month >= 1 && date->day >= 1);
  } catch (const console::Failure&) {
    FUZZ_CHECK(false);
  }
  return 0;
}
