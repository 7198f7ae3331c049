// Keyboard input. The game polls: every read returns at once, and the bytes the
// console delivers for one key become one KeyCode. A key not yet read stays in
// the console's buffer; this layer keeps no queue of its own.
#pragma once

#include <cstdint>
#include <optional>

namespace ze {

using KeyCode = std::uint16_t;

constexpr KeyCode kEscape = 27;

struct KeyRead {
  bool read = false;
  KeyCode code = 0;
};

struct DigitResult {
  int value = 0;
  bool valid = false;
};

std::optional<std::uint8_t> ReadKeyByte();
KeyRead TryReadKey();
KeyCode TranslateEscapeKey(KeyCode code);
DigitResult DigitValue(KeyCode code);
void DrainKeys();

}  // namespace ze
