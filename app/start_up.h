// The program's entry: the first run or the one command the screen names.
#pragma once

#include "console/failure.h"
#include "console/text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace app {

// One whole run on these platform services. Always gives the exit status 0.
// A run that ends with the failure report gives the failure in failed; one
// whose input ended before it was done, the cause alone.
int Run(platform::Terminal& terminal, platform::FileSystem& file_system, platform::Clock& clock,
        const console::Text& first_argument, console::Failure* failed = nullptr);

// The probe, then the first run or the dispatch. Never returns.
[[noreturn]] void StartUp(const console::Text& first_argument);

}  // namespace app
