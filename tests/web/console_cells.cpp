// The screen the Unix build shows for the console bytes on standard input:
// the bytes go through the same output conversion, and what the terminal
// shows of its output is printed as JSON, one array of cells a row, each cell
// [text, width, foreground, background]: the character as UTF-8 ("" for the
// right half of a double-byte character) and its columns, as the console's
// screen model holds them (a terminal may draw the ambiguous symbols one
// column wide, the model holds their DOS width), and its colours as
// 0xRRGGBB, as libvterm shows them when given the converter's output (light
// grey on black for the terminal's defaults). The browser's test compares
// the cells of the page's terminal with them.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/console_screen.h"
#include "platform/cp932.h"
#include "platform/output_conversion.h"
#include "platform/utf8.h"

extern "C" {
#include <vterm.h>
}

namespace {

constexpr int kDefaultForeground = 0xAAAAAA;
constexpr int kDefaultBackground = 0x000000;

int Rgb(VTermScreen* screen, VTermColor colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return foreground ? kDefaultForeground : kDefaultBackground;
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

void AppendJsonString(const std::string& text, std::string& out) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

int main() {
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  ze::OutputConverter converter(ze::TerminalEncoding::Utf8, ze::ColourDepth::TrueColour);
  std::string terminal;
  converter.Convert(bytes, terminal);
  const ze::ConsoleScreen& screen = converter.Screen();
  VTerm* vt = vterm_new(ze::ConsoleScreen::kRows, ze::ConsoleScreen::kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* shown = vterm_obtain_screen(vt);
  vterm_screen_reset(shown, 1);
  vterm_input_write(vt, terminal.data(), terminal.size());

  std::string out = "[";
  for (int row = 1; row <= ze::ConsoleScreen::kRows; ++row) {
    out += row == 1 ? "\n[" : ",\n[";
    for (int column = 1; column <= ze::ConsoleScreen::kColumns; ++column) {
      const ze::ScreenCell& cell = screen.Cell(row, column);
      std::string text;
      int width = 1;
      if (cell.part == ze::ScreenCell::Part::RightHalf) {
        width = 0;
      } else {
        bool lead = cell.part == ze::ScreenCell::Part::Lead;
        auto first = static_cast<unsigned char>(cell.bytes[0]);
        auto code = static_cast<std::uint16_t>(
            lead ? first * 256 + static_cast<unsigned char>(cell.bytes[1]) : first);
        if (std::optional<char32_t> c = ze::DecodeCp932(code)) ze::AppendUtf8(*c, text);
        if (lead) width = 2;
      }
      VTermScreenCell look{};
      vterm_screen_get_cell(shown, VTermPos{row - 1, column - 1}, &look);
      // The right half of a wide character has the colours of its left.
      if (look.chars[0] == static_cast<std::uint32_t>(-1) && column > 1) {
        vterm_screen_get_cell(shown, VTermPos{row - 1, column - 2}, &look);
      }
      int foreground = Rgb(shown, look.fg, true);
      int background = Rgb(shown, look.bg, false);
      if (look.attrs.reverse) std::swap(foreground, background);
      if (column > 1) out += ',';
      out += '[';
      AppendJsonString(text, out);
      out += ',' + std::to_string(width) + ',' + std::to_string(foreground) + ',' +
             std::to_string(background) + ']';
    }
    out += ']';
  }
  out += "\n]\n";
  vterm_free(vt);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
