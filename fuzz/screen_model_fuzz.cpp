// ScreenModel fed with any operations, checking the cursor and cell rules
// after each one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "console/edit_view.h"
#include "console/failure.h"
#include "console/frame_view.h"
#include "console/screen_model.h"

namespace {

using console::EditView;
using console::FrameView;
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
  const EditView edit(screen);
  FUZZ_CHECK(edit.Row() >= 1 && edit.Row() <= kRows);
  FUZZ_CHECK(edit.Column() >= 1 && edit.Column() <= kColumns);
  const int cursor_row = screen.CursorRow();
  if (edit.PendingWrap()) {
    FUZZ_CHECK(edit.Column() == kColumns);
    FUZZ_CHECK(cursor_row >= 1 && cursor_row <= kWindowRows);
  } else {
    FUZZ_CHECK(cursor_row == edit.Row());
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
  const EditView edit(screen);
  screen.WriteItem(item);
  if (item.empty() || item.size() > static_cast<std::size_t>(kColumns) || !Printable(item)) return;
  const int last = edit.PendingWrap() ? kColumns : edit.Column() - 1;
  const int first = last - static_cast<int>(item.size()) + 1;
  FUZZ_CHECK(first >= 1);
  for (int at = 0; at < static_cast<int>(item.size()); ++at) {
    FUZZ_CHECK(screen.ScreenChar(edit.Row(), first + at) == static_cast<unsigned char>(item[at]));
  }
}

// A line end goes to column 1 of the next row, and never below row 24.
void LineEnd(ScreenModel& screen) {
  const EditView edit(screen);
  const int row = edit.Row();
  screen.LineEnd();
  FUZZ_CHECK(edit.Column() == 1 && !edit.PendingWrap());
  FUZZ_CHECK(edit.Row() == std::min(row + 1, kWindowRows));
}

void Locate(ScreenModel& screen, int row, int column) {
  const EditView edit(screen);
  const bool in_range = row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  const int old_row = edit.Row(), old_column = edit.Column();
  const bool old_wrap = edit.PendingWrap();
  FUZZ_CHECK(Fails([&] { screen.Locate(row, column); }) == !in_range);
  if (in_range) {
    FUZZ_CHECK(edit.Row() == row && edit.Column() == column && !edit.PendingWrap());
  } else {
    FUZZ_CHECK(edit.Row() == old_row && edit.Column() == old_column &&
               edit.PendingWrap() == old_wrap);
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
  const EditView edit(screen);
  FUZZ_CHECK(edit.Row() <= kWindowRows);  // a cursor left on row 25 starts on row 24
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
        FUZZ_CHECK(edit.Row() == 1 && edit.Column() == 1 && !edit.PendingWrap());
        break;
      case 6: {
        // What the terminal does with a frame: take it, then mark it shown.
        FrameView drawing(screen);
        (void)drawing.Frame();
        drawing.MarkShown();
        (void)drawing.TakeBells();
        (void)drawing.TakeFinishedRows();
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
