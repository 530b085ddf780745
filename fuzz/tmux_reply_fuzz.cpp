// What a tmux server could answer, in pieces of any size: the reply reader
// never takes more than a pane could print, and whatever it passes on reads
// as a screen inside the host's bounds or as no screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "terminal/screen_image.h"
#include "terminal/screen_readback.h"
#include "terminal/tmux_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces the bytes arrive in.
  const std::size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  terminal::TmuxReplyReader reader;
  using State = terminal::TmuxReplyReader::State;
  State state = State::kReading;
  std::string answer;
  while (state == State::kReading && !bytes.empty()) {
    const std::string_view next = bytes.substr(0, piece);
    bytes.remove_prefix(next.size());
    state = reader.Take(next, answer);
  }
  if (state == State::kReading) state = reader.End();
  FUZZ_CHECK(state != State::kReading);
  FUZZ_CHECK(reader.Output().size() <= terminal::kLargestTmuxOutput);

  // The rest of the input, as a capture, whatever the reader made of it.
  const std::string_view capture(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::string_view output : {std::string_view(reader.Output()), capture}) {
    const auto host = terminal::ParseTmuxCapture(output);
    if (!host) continue;
    FUZZ_CHECK(host->cursor_row >= 1 && host->cursor_row <= host->rows);
    FUZZ_CHECK(host->cursor_column >= 1 && host->cursor_column <= host->columns);
    const terminal::ModelView view = terminal::CutModelView(*host);
    FUZZ_CHECK(view.top_row >= 1);
    FUZZ_CHECK(view.image.cursor_row >= 1 && view.image.cursor_row <= terminal::kRows);
    FUZZ_CHECK(view.image.cursor_column >= 1 && view.image.cursor_column <= terminal::kColumns);
  }
  return 0;
}
