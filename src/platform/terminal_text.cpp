#include "platform/terminal_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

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
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return AsciiOnly(utf8);
  // No Shift-JIS character is longer than its UTF-8 form, nor is the geta mark
  // longer than the characters it stands for; the buffer grows only if that
  // ever fails.
  std::string out(utf8.size() + kGetaMark.size(), '\0');
  std::size_t used = 0;
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* o = out.data() + used;
    std::size_t outLeft = out.size() - used;
    std::size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
    used = out.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG || outLeft < kGetaMark.size()) {
      out.resize(out.size() * 2);
      continue;
    }
    // A character without a code, or a byte that is not UTF-8, stands as the
    // geta mark: dropping a bad byte would join what is around it, so that
    // "/\xffM" would read as the switch /M.
    std::size_t n = std::max<std::size_t>(Utf8CharLength(std::string_view(in, inLeft)), 1);
    kGetaMark.copy(out.data() + used, kGetaMark.size());
    used += kGetaMark.size();
    in += n;
    inLeft -= n;
  }
  iconv_close(cd);
  out.resize(used);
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
