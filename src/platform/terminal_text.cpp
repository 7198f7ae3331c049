#include "platform/terminal_text.h"

#include <algorithm>

#include "platform/cp932.h"

namespace ze {
namespace {

constexpr std::string_view kGetaMark = "\x81\xAC";

// The length of the well-formed UTF-8 character at the start of text, or 0 if
// it does not begin with one (stray trail byte, overlong form, surrogate,
// beyond U+10FFFF, or cut short).
std::size_t Utf8CharLength(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto trail = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char b = byte(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return trail(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!trail(1) || !trail(2)) return 0;
    if (b == 0xE0 && byte(1) < 0xA0) return 0;
    if (b == 0xED && byte(1) >= 0xA0) return 0;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!trail(1) || !trail(2) || !trail(3)) return 0;
    if (b == 0xF0 && byte(1) < 0x90) return 0;
    if (b == 0xF4 && byte(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Without the C library's converter only ASCII survives.
std::string AsciiOnly(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    std::size_t n = Utf8CharLength(utf8);
    if (n == 1) {
      out += utf8[0];
    } else {
      out += kGetaMark;
    }
    utf8.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

}  // namespace

std::string Utf8ToShiftJis(std::string_view utf8) {
  // ASCII is the same in both, and most of an environment is ASCII: no
  // conversion is opened for it.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
    return std::string(utf8);
  }
  // Opened once, at the first text that needs it, for every text after it
  // (the environment is converted entry by entry).
  static const Cp932Converter codec(Cp932Direction::FromUtf8);
  if (!codec.Ready()) return AsciiOnly(utf8);
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    std::size_t n = Utf8CharLength(utf8);
    char sjis[8];
    std::size_t converted = n == 0 ? 0 : codec.Convert(utf8.substr(0, n), sjis, sizeof sjis);
    if (n == 1) {
      out += utf8[0];
    } else if (converted > 0) {
      out.append(sjis, converted);
    } else {
      // A character without a code, or a byte that is not UTF-8, stands as
      // the geta mark: dropping a bad byte would join what is around it, so
      // that "/\xffM" would read as the switch /M.
      out += kGetaMark;
    }
    utf8.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

std::string SystemTextAsShiftJis(std::string_view text, TerminalEncoding encoding) {
  if (encoding == TerminalEncoding::ShiftJis) return std::string(text);
  return Utf8ToShiftJis(text);
}

std::string CommandLineText(const std::vector<std::string>& arguments, TerminalEncoding encoding) {
  std::string joined;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) joined += ' ';
    joined += argument;
  }
  return SystemTextAsShiftJis(joined, encoding);
}

}  // namespace ze
