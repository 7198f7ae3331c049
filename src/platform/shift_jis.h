// The byte classes of Shift-JIS (code page 932). Text and keys draw the line
// of the lead bytes differently: the console's text ends its lead bytes at
// FC, the last one code page 932 uses, while the keyboard and the command
// line take FD, FE and FF as lead bytes too, as the DOS console delivered
// them.
#pragma once

#include <cstdint>
#include <string_view>

namespace ze {

// The geta mark 〓, which stands for a character that has no code here.
constexpr std::uint16_t kGetaMark = 0x81AC;
constexpr std::string_view kGetaMarkBytes = "\x81\xAC";

// The first byte of a double-byte character in text: 81..9F, E0..FC.
constexpr bool IsTextLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The first byte of a double-byte key or option character: 81..9F, E0..FF.
constexpr bool IsKeyLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}

// The second byte of a double-byte character: 40..7E, 80..FC.
constexpr bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

}  // namespace ze
