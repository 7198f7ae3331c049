// The screen the Unix build shows for the console bytes on standard input:
// the bytes go through the same output conversion, and its console screen
// model is printed as JSON, one array of cells a row, each cell
// [text, width, foreground, background]: the character as UTF-8 ("" for the
// right half of a double-byte character), its columns, and its colours as
// 0xRRGGBB in the VGA text palette. The browser's test compares the cells of
// the page's terminal with them.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/console_screen.h"
#include "platform/cp932.h"
#include "platform/output_conversion.h"
#include "platform/utf8.h"

namespace {

// The VGA text palette, by ANSI colour number, plus 8 for intensity.
constexpr int kVga[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                          0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                          0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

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
      const ze::Pen& pen = cell.pen;
      int foreground = pen.reverse ? pen.background : pen.foreground;
      int background = pen.reverse ? pen.foreground : pen.background;
      if (column > 1) out += ',';
      out += '[';
      AppendJsonString(text, out);
      out += ',' + std::to_string(width) + ',' +
             std::to_string(kVga[foreground + (pen.intensity ? 8 : 0)]) + ',' +
             std::to_string(kVga[background]) + ']';
    }
    out += ']';
  }
  out += "\n]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
