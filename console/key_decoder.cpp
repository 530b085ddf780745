#include "console/key_decoder.h"

#include <string>
#include <vector>

#include "terminal/code_page.h"

namespace console {

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kShiftTab = 15;
constexpr unsigned char kCtrlAt = 3;  // Ctrl+2 (NUL) comes as a key without a character

DecodedKey Character(unsigned char code, std::size_t consumed) {
  return {Text(1, static_cast<char>(code)), consumed};
}
DecodedKey KeyWithoutCharacter(unsigned char scan, std::size_t consumed) {
  return {Text{'\0', static_cast<char>(scan)}, consumed};
}
DecodedKey NoKey(std::size_t consumed) { return {Text(), consumed}; }

// The codes of one key with each modifier, as the PC's keyboard gives them.
struct KeyCodes {
  unsigned char plain, shift, ctrl, alt;
};

constexpr KeyCodes kUp{72, 72, 141, 152}, kDown{80, 80, 145, 160}, kLeft{75, 75, 115, 155},
    kRight{77, 77, 116, 157}, kHome{71, 71, 119, 151}, kEnd{79, 79, 117, 159},
    kPageUp{73, 73, 132, 153}, kPageDown{81, 81, 118, 161}, kInsert{82, 82, 146, 162},
    kDelete{83, 83, 147, 163};

KeyCodes FunctionKey(int number) {
  if (number == 11) return {133, 135, 137, 139};
  if (number == 12) return {134, 136, 138, 140};
  const auto at = static_cast<unsigned char>(number);
  return {static_cast<unsigned char>(58 + at), static_cast<unsigned char>(83 + at),
          static_cast<unsigned char>(93 + at), static_cast<unsigned char>(103 + at)};
}

// The xterm modifier parameter: 1 plus bits for Shift (1), Alt (2), Ctrl (4)
// and Meta (8, taken as Alt). The PC's keyboard lets Alt win over Ctrl and
// Ctrl over Shift.
unsigned char WithModifier(const KeyCodes& codes, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & (2 | 8)) return codes.alt;
  if (bits & 4) return codes.ctrl;
  if (bits & 1) return codes.shift;
  return codes.plain;
}

std::optional<KeyCodes> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(number - 11);
    case 23:
    case 24:
      return FunctionKey(number - 12);
    default:
      return std::nullopt;
  }
}

std::optional<KeyCodes> LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final_byte - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// Numeric parameters separated by ';', an empty one as 0; nullopt for
// private forms such as "?1" that no key sends.
std::optional<std::vector<int>> Parameters(std::string_view text) {
  std::vector<int> numbers;
  if (text.empty()) return numbers;
  numbers.push_back(0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (numbers.back() < 10000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// A whole sequence ESC [ or ESC O, parameters, intermediates and a final
// byte.
DecodedKey SequenceKey(bool csi, std::string_view parameters, bool has_intermediates,
                       char final_byte, std::size_t consumed) {
  const auto numbers = Parameters(parameters);
  if (!numbers || has_intermediates) return NoKey(consumed);
  const std::vector<int>& p = *numbers;

  if (csi && final_byte == '~') {
    const auto codes = p.empty() ? std::nullopt : TildeKey(p[0]);
    if (!codes || p.size() > 2) return NoKey(consumed);
    return KeyWithoutCharacter(WithModifier(*codes, p.size() == 2 ? p[1] : 1), consumed);
  }
  if (csi && final_byte == 'Z') return KeyWithoutCharacter(kShiftTab, consumed);

  const auto codes = LetterKey(final_byte);
  if (!codes) return NoKey(consumed);
  // ESC [1;5D carries the modifier second; older xterms sent ESC O 5P.
  int modifier = 1;
  if (p.size() == 2 && p[0] <= 1) {
    modifier = p[1];
  } else if (!csi && p.size() == 1) {
    modifier = p[0];
  } else if (!p.empty()) {
    return NoKey(consumed);  // ESC [24;1R and the like: a report, not a key
  }
  return KeyWithoutCharacter(WithModifier(*codes, modifier), consumed);
}

std::optional<unsigned char> AltScanCode(unsigned char c) {
  // The PC's scan codes of the letter keys, row by row of the keyboard.
  static constexpr unsigned char kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<unsigned char>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return std::nullopt;
}

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3f; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7e; }

std::optional<DecodedKey> DecodeSequence(std::string_view bytes, bool more_may_come) {
  const bool csi = bytes[1] == '[';
  // The Linux console's F1 to F5: ESC [ [ A to E.
  if (csi && bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) {
      if (more_may_come) return std::nullopt;
      return NoKey(3);
    }
    if (bytes[3] >= 'A' && bytes[3] <= 'E')
      return KeyWithoutCharacter(FunctionKey(bytes[3] - 'A' + 1).plain, 4);
    return NoKey(4);
  }

  std::size_t at = 2;
  while (at < bytes.size() && IsParameterByte(bytes[at])) ++at;
  const std::size_t parameters_end = at;
  while (at < bytes.size() && IsIntermediateByte(bytes[at])) ++at;
  if (at == bytes.size()) {
    if (more_may_come) return std::nullopt;
    // Nothing came after ESC O: that was Alt+O. Anything longer is a
    // sequence cut short.
    if (!csi && bytes.size() == 2) return KeyWithoutCharacter(*AltScanCode('O'), 2);
    return NoKey(bytes.size());
  }
  const auto final_byte = static_cast<unsigned char>(bytes[at]);
  if (!IsFinalByte(final_byte)) return NoKey(at);  // broken off; the byte is a key of its own
  return SequenceKey(csi, bytes.substr(2, parameters_end - 2), at > parameters_end,
                     static_cast<char>(final_byte), at + 1);
}

std::optional<DecodedKey> DecodeEscape(std::string_view bytes, bool more_may_come) {
  if (bytes.size() == 1) {
    if (more_may_come) return std::nullopt;
    return Character(kEscape, 1);
  }
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second == '[' || second == 'O') return DecodeSequence(bytes, more_may_come);
  if (second == kEscape || second >= 0x80) return Character(kEscape, 1);
  // ESC and a character is how terminals send Alt with it.
  if (const auto scan = AltScanCode(second)) return KeyWithoutCharacter(*scan, 2);
  return NoKey(2);
}

std::optional<DecodedKey> DecodeUtf8Key(std::string_view bytes, bool more_may_come) {
  const terminal::Utf8Char decoded = terminal::DecodeUtf8(bytes);
  if (decoded.length == 0) {
    if (more_may_come) return std::nullopt;
    return NoKey(bytes.size());
  }
  if (!decoded.code_point) return NoKey(decoded.length);
  const auto code = terminal::CodeOf(*decoded.code_point);
  if (!code || *code == 0) return KeyWithoutCharacter(scan::kNoCell, decoded.length);
  return Character(*code, decoded.length);
}

}  // namespace

std::optional<DecodedKey> DecodeKey(std::string_view bytes, bool more_may_come) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == kEscape) return DecodeEscape(bytes, more_may_come);
  if (first >= 0x80) return DecodeUtf8Key(bytes, more_may_come);
  switch (first) {
    case 0x00:
      return KeyWithoutCharacter(kCtrlAt, 1);
    case 0x7f:  // terminals send DEL for Backspace
      return Character(8, 1);
    default:
      return Character(first, 1);
  }
}

}  // namespace console
