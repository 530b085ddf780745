// A screen image and its dirty cells, for the tests that render frames.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "terminal/screen_image.h"

namespace terminal {

class ScreenImageTest : public ::testing::Test {
 protected:
  void Put(int row, int column, std::string_view codes) {
    for (char code : codes) {
      image_.cells[row - 1][column - 1] = static_cast<unsigned char>(code);
      image_.erased[row - 1][column - 1] = false;
      dirty_[row - 1][column - 1] = true;
      ++column;
    }
  }
  // Cells the model cleared, to be drawn again.
  void Erase(int row, int from, int to) {
    for (int column = from; column <= to; ++column) {
      image_.cells[row - 1][column - 1] = ' ';
      image_.erased[row - 1][column - 1] = true;
      dirty_[row - 1][column - 1] = true;
    }
  }
  void Cursor(int row, int column) {
    image_.cursor_row = row;
    image_.cursor_column = column;
  }

  ScreenImage image_;
  std::array<std::array<bool, kColumns>, kRows> dirty_{};
};

}  // namespace terminal
