// DecodeKey over any byte stream, key by key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check.h"
#include "console/key_decoder.h"

namespace {

using console::DecodedKey;

bool Same(const DecodedKey& a, const DecodedKey& b) {
  return a.key == b.key && a.consumed == b.consumed;
}

// A key as PollKey gives it: nothing (a sequence that is no key), one byte
// that is not 0, or 0 and a scan code.
void CheckShape(const DecodedKey& decoded, std::string_view bytes) {
  FUZZ_CHECK(decoded.consumed >= 1 && decoded.consumed <= bytes.size());
  const auto& key = decoded.key;
  FUZZ_CHECK(key.size() <= 2);
  if (key.size() == 1) FUZZ_CHECK(key[0] != '\0');
  if (key.size() == 2) FUZZ_CHECK(key[0] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  while (!bytes.empty()) {
    const std::optional<DecodedKey> decoded = console::DecodeKey(bytes, false);
    FUZZ_CHECK(decoded.has_value());
    CheckShape(*decoded, bytes);

    // A plain ASCII byte other than ESC is its own key; DEL is Backspace.
    // A key that is the first byte itself, ESC included, took that byte alone.
    const auto first = static_cast<unsigned char>(bytes[0]);
    const std::string_view first_byte = bytes.substr(0, 1);
    if (first >= 1 && first < 0x7f && first != 0x1b) FUZZ_CHECK(decoded->key == first_byte);
    if (first < 0x80 && decoded->key == first_byte) FUZZ_CHECK(decoded->consumed == 1);

    // Waiting for more bytes may only postpone the answer, never change it:
    // once the decoder gives a key for some of the bytes, the bytes after
    // them make no difference.
    for (std::size_t length = 1; length <= std::min<std::size_t>(bytes.size(), 12); ++length) {
      const auto early = console::DecodeKey(bytes.substr(0, length), true);
      if (early) FUZZ_CHECK(Same(*early, *decoded));
    }

    bytes.remove_prefix(decoded->consumed);
  }
  return 0;
}
