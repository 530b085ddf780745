// Checks of the failures with which a run stops.
#pragma once

#include <functional>
#include "console/source_location.h"
#include <string>
#include <string_view>

#include "console/failure.h"

namespace testing_support {

// Checks that fn stops with a failure carrying message; a fn that returns is
// a test failure too. Gives the failure, for checks of its place.
console::Failure ExpectFailure(std::string_view message, const std::function<void()>& fn,
                               console::SourceLocation where = console::SourceLocation::current());

// The message of the failure that fn raises, or "no failure": for a check
// that has to wait until a limit set for fn is lifted.
std::string FailureOf(const std::function<void()>& fn);

}  // namespace testing_support
