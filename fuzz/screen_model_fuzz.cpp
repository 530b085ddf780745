// ScreenModel fed with any operations, checking the cursor and cell rules
// after each one; beside it a second model that writes every item by the fit
// rule and then byte by byte must end the same, so that the fast way plain
// items take never parts from the rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "console/failure.h"
#include "console/screen_model.h"
#include "terminal/frame_writer.h"
#include "tests/support/screen_by_the_rules.h"

namespace {

using console::kColumns;
using console::kRows;
using console::kWindowRows;
using console::ScreenModel;

bool Fails(const auto& operation) {
  try {
    operation();
  } catch (const console::Failure& failure) {
    FUZZ_CHECK(failure.message == console::kIllegalFunctionCall);
    return true;
  }
  return false;
}

void CheckCursor(ScreenModel& screen) {
  FUZZ_CHECK(screen.Row() >= 1 && screen.Row() <= kRows);
  FUZZ_CHECK(screen.Column() >= 1 && screen.Column() <= kColumns);
  const int cursor_row = screen.CursorRow();
  if (screen.PendingWrap()) {
    FUZZ_CHECK(screen.Column() == kColumns);
    FUZZ_CHECK(cursor_row >= 1 && cursor_row <= kWindowRows);
  } else {
    FUZZ_CHECK(cursor_row == screen.Row());
  }
}

void CheckCells(ScreenModel& screen) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int code = screen.ScreenChar(row, column);
      FUZZ_CHECK(code >= 1 && code <= 255);
    }
  }
}

bool Printable(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 32; });
}

// The fit rule: a printable item of at most a row's length lands whole on
// one row, ending where the cursor now stands.
void WriteItem(ScreenModel& screen, const std::string& item) {
  screen.WriteItem(item);
  if (item.empty() || item.size() > static_cast<std::size_t>(kColumns) || !Printable(item)) return;
  const int last = screen.PendingWrap() ? kColumns : screen.Column() - 1;
  const int first = last - static_cast<int>(item.size()) + 1;
  FUZZ_CHECK(first >= 1);
  for (int at = 0; at < static_cast<int>(item.size()); ++at) {
    FUZZ_CHECK(screen.ScreenChar(screen.Row(), first + at) == static_cast<unsigned char>(item[at]));
  }
}

void CheckSameScreens(ScreenModel& fast, ScreenModel& ruled) {
  const platform::Frame a = fast.Frame();
  const platform::Frame b = ruled.Frame();
  FUZZ_CHECK(a.image->cells == b.image->cells);
  FUZZ_CHECK(a.image->erased == b.image->erased);
  FUZZ_CHECK(*a.dirty == *b.dirty);
  FUZZ_CHECK(a.image->cursor_row == b.image->cursor_row);
  FUZZ_CHECK(a.image->cursor_column == b.image->cursor_column);
  FUZZ_CHECK(a.cursor_in_pending_wrap == b.cursor_in_pending_wrap);
  FUZZ_CHECK(a.scrolls == b.scrolls && a.cleared == b.cleared);
  FUZZ_CHECK(fast.TakeFinishedRows() == ruled.TakeFinishedRows());
  FUZZ_CHECK(fast.TakeBells() == ruled.TakeBells());
}

// A line end goes to column 1 of the next row, and never below row 24.
void LineEnd(ScreenModel& screen) {
  const int row = screen.Row();
  screen.LineEnd();
  FUZZ_CHECK(screen.Column() == 1 && !screen.PendingWrap());
  FUZZ_CHECK(screen.Row() == std::min(row + 1, kWindowRows));
}

void Locate(ScreenModel& screen, int row, int column) {
  const bool in_range = row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  const int old_row = screen.Row(), old_column = screen.Column();
  const bool old_wrap = screen.PendingWrap();
  FUZZ_CHECK(Fails([&] { screen.Locate(row, column); }) == !in_range);
  if (in_range) {
    FUZZ_CHECK(screen.Row() == row && screen.Column() == column && !screen.PendingWrap());
  } else {
    FUZZ_CHECK(screen.Row() == old_row && screen.Column() == old_column &&
               screen.PendingWrap() == old_wrap);
  }
}

// What the shell left: any cells, the cursor anywhere on the screen.
platform::ScreenImage StartImage(FuzzedDataProvider& input) {
  platform::ScreenImage image;
  image.cursor_row = input.ConsumeIntegralInRange(1, kRows);
  image.cursor_column = input.ConsumeIntegralInRange(1, kColumns);
  const std::string cells = input.ConsumeRandomLengthString(kRows * kColumns);
  for (std::size_t at = 0; at < cells.size(); ++at) {
    image.cells[at / kColumns][at % kColumns] = static_cast<unsigned char>(cells[at]);
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const platform::ScreenImage start = StartImage(input);
  ScreenModel screen(start);
  ScreenModel ruled(start);
  FUZZ_CHECK(screen.Row() <= kWindowRows);  // a cursor left on row 25 starts on row 24
  CheckCursor(screen);
  CheckCursor(ruled);

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        const std::string item = input.ConsumeRandomLengthString(200);
        WriteItem(screen, item);
        console::WriteItemByTheRules(ruled, item);
        break;
      }
      case 1: {
        const std::string bytes = input.ConsumeRandomLengthString(200);
        screen.WriteBytes(bytes);
        ruled.WriteBytes(bytes);
        break;
      }
      case 2:
        LineEnd(screen);
        ruled.LineEnd();
        break;
      case 3: {
        const int row = input.ConsumeIntegralInRange(-1, kRows + 2);
        const int column = input.ConsumeIntegralInRange(-1, kColumns + 2);
        Locate(screen, row, column);
        (void)Fails([&] { ruled.Locate(row, column); });
        break;
      }
      case 4: {
        const int row = input.ConsumeIntegralInRange(-1, kRows + 2);
        const int column = input.ConsumeIntegralInRange(-1, kColumns + 2);
        const bool in_range = row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
        FUZZ_CHECK(Fails([&] { screen.ScreenChar(row, column); }) == !in_range);
        break;
      }
      case 5:
        screen.Clear();
        ruled.Clear();
        FUZZ_CHECK(screen.Row() == 1 && screen.Column() == 1 && !screen.PendingWrap());
        break;
      case 6: {
        // What the terminal does with a frame: take it, then mark it shown.
        // No stored byte reaches the terminal as a control of its own.
        const std::string bytes =
            terminal::RenderFrame(screen.Frame(), terminal::Placement{}).bytes;
        for (char byte : bytes)
          FUZZ_CHECK(static_cast<unsigned char>(byte) >= 32 || byte == '\x1b' || byte == '\n');
        CheckSameScreens(screen, ruled);
        screen.MarkShown();
        ruled.MarkShown();
        break;
      }
      default: {
        const int code = screen.ScreenChar(input.ConsumeIntegralInRange(1, kRows),
                                           input.ConsumeIntegralInRange(1, kColumns));
        FUZZ_CHECK(code >= 1 && code <= 255);
        break;
      }
    }
    CheckCursor(screen);
    CheckCursor(ruled);  // both settle the scroll a start on row 25 asks for
  }
  CheckCells(screen);
  CheckCells(ruled);
  CheckSameScreens(screen, ruled);
  return 0;
}
