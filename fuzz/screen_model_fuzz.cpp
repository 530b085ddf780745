// ScreenModel fed with any operations, checking the cursor and cell rules
// after each one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "console/failure.h"
#include "console/screen_model.h"
#include "terminal/frame_writer.h"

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
  ScreenModel screen(StartImage(input));
  FUZZ_CHECK(screen.Row() <= kWindowRows);  // a cursor left on row 25 starts on row 24
  CheckCursor(screen);

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0:
        WriteItem(screen, input.ConsumeRandomLengthString(200));
        break;
      case 1:
        screen.WriteBytes(input.ConsumeRandomLengthString(200));
        break;
      case 2:
        LineEnd(screen);
        break;
      case 3:
        Locate(screen, input.ConsumeIntegralInRange(-1, kRows + 2),
               input.ConsumeIntegralInRange(-1, kColumns + 2));
        break;
      case 4: {
        const int row = input.ConsumeIntegralInRange(-1, kRows + 2);
        const int column = input.ConsumeIntegralInRange(-1, kColumns + 2);
        const bool in_range = row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
        FUZZ_CHECK(Fails([&] { screen.ScreenChar(row, column); }) == !in_range);
        break;
      }
      case 5:
        screen.Clear();
        FUZZ_CHECK(screen.Row() == 1 && screen.Column() == 1 && !screen.PendingWrap());
        break;
      case 6: {
        // What the terminal does with a frame: take it, then mark it shown.
        // No stored byte reaches the terminal as a control of its own.
        const std::string bytes =
            terminal::RenderFrame(screen.Frame(), terminal::Placement{}).bytes;
        for (char byte : bytes)
          FUZZ_CHECK(static_cast<unsigned char>(byte) >= 32 || byte == '\x1b' || byte == '\n');
        screen.MarkShown();
        (void)screen.TakeBells();
        (void)screen.TakeFinishedRows();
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
  }
  CheckCells(screen);
  return 0;
}
