/*
 * Console bytes pass through ReadKeyByte, which folds some of them into ESC, and TryReadKey, which
 * joins a lead byte and its trail byte into one code. TranslateEscapeKey then takes the following
 * key, if there is one, to tell a cursor key from a plain ESC. DigitValue works on the finished
 * code.
 */
#include "console/keyboard.h"

#include "platform/platform.h"
#include "platform/shift_jis.h"

namespace ze {

std::optional<std::uint8_t> ReadKeyByte() {
  std::optional<std::uint8_t> b = ThePlatform().ReadConsoleByte();
  if (!b) return std::nullopt;
  // DEL and the NUL prefix of cursor and function keys both read as ESC.
  if (*b == 0x7F || *b == 0x00) return static_cast<std::uint8_t>(kEscape);
  return b;
}

KeyRead TryReadKey() {
  std::optional<std::uint8_t> b = ReadKeyByte();
  if (!b) return {};
  if (IsKeyLeadByte(*b)) {
    std::optional<std::uint8_t> trail = ReadKeyByte();
    // Bytes 0x82 0x4F give 0x824F; a trail byte not yet there counts as 0.
    return {true, static_cast<KeyCode>(*b * 256 + trail.value_or(0))};
  }
  return {true, *b};
}

KeyCode TranslateEscapeKey(KeyCode code) {
  if (code != kEscape) return code;
  // NUL then 'H' arrives as ESC and 'H' and gives 30; an unlisted second key is used up and lost.
  KeyRead second = TryReadKey();
  if (!second.read) return kEscape;
  switch (second.code) {
    case 'H':
      return 30;
    case 'P':
      return 31;
    case 'K':
      return 29;
    case 'M':
      return 28;
    case 'S':
      return '1';
    case 'T':
      return '2';
    case 'U':
      return '3';
    case 'V':
      return '4';
    case 'W':
      return '5';
    default:
      return kEscape;
  }
}

// Callers must test valid, since 0 is also a digit's value.
DigitResult DigitValue(KeyCode code) {
  if (code < 256) {
    if (code >= 0x30 && code <= 0x39) return {code - 0x30, true};
    return {};
  }
  if (code >= 0x824F && code <= 0x8258) return {code - 0x824F, true};
  return {};
}

void DrainKeys() {
  while (TryReadKey().read) {
  }
}

}  // namespace ze
