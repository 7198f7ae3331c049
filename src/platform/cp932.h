// Code page 932 (Shift-JIS as Windows and the C libraries of Unix know it) and
// Unicode, by the program's own tables: no conversion is opened at run time,
// so nothing can fail but a character without a code.
//
// A code is a single byte (00..FF), or a double-byte character as lead byte
// times 256 plus trail byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ze {

// The character of a code; none for the lead bytes alone, for 80, A0 and
// FD..FF and for the double-byte codes without a character.
std::optional<char32_t> DecodeCp932(std::uint16_t code);

// The code CP932 writes for a character; none when it has no code. Of the
// characters with two or three codes, the one Windows writes.
std::optional<std::uint16_t> EncodeCp932(char32_t c);

// Appends the one or two bytes of a code.
void AppendCp932(std::uint16_t code, std::string& out);

}  // namespace ze
