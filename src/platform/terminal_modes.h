// The modes the game sets on a terminal (Unix or the page's xterm.js), each
// written once here, so that what turns a mode on and what turns it off
// always name the same modes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace ze {

// Mouse reports: presses and releases (1000), motion while a button is held
// (1002), and positions in the SGR form that has no limit of 223 columns
// (1006). DECSET / DECRST.
constexpr char kMouseReportingOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseReportingOff[] = "\x1b[?1000l\x1b[?1002l\x1b[?1006l";
// DECTCEM: the game's screen has no cursor.
constexpr char kCursorHidden[] = "\x1b[?25l";
constexpr char kCursorShown[] = "\x1b[?25h";

// Sequences joined at compile time, for what must go out in one write (from
// a signal handler, say). Ends with a NUL, which Text() leaves out.
template <std::size_t N>
struct JoinedModes {
  std::array<char, N> bytes{};
  constexpr std::string_view Text() const { return {bytes.data(), N - 1}; }
};

template <std::size_t... N>
constexpr JoinedModes<(N + ...) - sizeof...(N) + 1> Joined(const char (&... parts)[N]) {
  JoinedModes<(N + ...) - sizeof...(N) + 1> out;
  std::size_t at = 0;
  ((std::copy_n(parts, N - 1, out.bytes.begin() + static_cast<std::ptrdiff_t>(at)), at += N - 1),
   ...);
  return out;
}

// What a machine writes as it gives the screen back: SGR 0, then the cursor.
constexpr auto kGiveBack = Joined("\x1b[0m", kCursorShown);

}  // namespace ze
