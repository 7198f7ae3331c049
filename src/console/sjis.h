// The game's texts live in the source as readable UTF-8; the console is given
// Shift-JIS. Sjis() is the one converter between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ze {

std::string Sjis(std::string_view utf8);

// The converter's table, for checking it against the C library's.
std::size_t SjisTableSize();
char32_t SjisTableUnicode(std::size_t i);
std::uint16_t SjisTableCode(std::size_t i);

}  // namespace ze
