// The 80x24 console as a grid of cells, rebuilt from the bytes the program
// wrote: cursor positioning, ESC[2J, SGR styles, CR, LF and text, one byte per
// column (a double-byte character fills two cells with its two bytes). Tests
// ask what a row shows and in which style instead of reading byte soup.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace ze::test {

// The SGR sequences of the styles, as the cells record them ("" is plain).
namespace sgr {
inline constexpr std::string_view Blue = "\x1b[34m";
inline constexpr std::string_view Green = "\x1b[32m";
inline constexpr std::string_view Cyan = "\x1b[36m";
inline constexpr std::string_view BoldWhite = "\x1b[1;37m";
inline constexpr std::string_view BoldGreen = "\x1b[1;32m";
inline constexpr std::string_view BoldYellow = "\x1b[1;33m";
inline constexpr std::string_view OnGreen = "\x1b[42m";
inline constexpr std::string_view BoldOnWhite = "\x1b[1;47m";
inline constexpr std::string_view BoldOnRed = "\x1b[1;41m";
inline constexpr std::string_view BoldOnMagenta = "\x1b[1;45m";
inline constexpr std::string_view BoldOnGreen = "\x1b[1;42m";
inline constexpr std::string_view BoldOnYellow = "\x1b[1;43m";
inline constexpr std::string_view BoldOnCyan = "\x1b[1;46m";
inline constexpr std::string_view Inverse = "\x1b[7m";
inline constexpr std::string_view Reset = "\x1b[0m";
}  // namespace sgr

class ScreenModel {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  ScreenModel();
  void Apply(std::string_view bytes);

  // The bytes shown from (row, column) over `width` columns.
  std::string Text(int row, int column, int width) const;
  std::string Row(int row) const { return Text(row, 1, kColumns); }
  // The SGR sequence the cell was written with; "" for plain text or a blank.
  const std::string& StyleAt(int row, int column) const;
  // True when the cells from (row, column) show the UTF-8 text's Shift-JIS
  // bytes, all in `style` unless style is null.
  ::testing::AssertionResult Shows(int row, int column, std::string_view utf8,
                                   const std::string_view* style = nullptr) const;
  ::testing::AssertionResult ShowsStyled(int row, int column, std::string_view utf8,
                                         std::string_view style) const {
    return Shows(row, column, utf8, &style);
  }
  // The whole screen as readable UTF-8, for failure messages.
  std::string Dump() const;

  int cursorRow = 1;
  int cursorColumn = 1;
  int bells = 0;
  int clears = 0;
  // Bytes that fell outside the 80x24 grid, or a line feed below row 24.
  int overflows = 0;
  // Escape sequences the model does not know (ESC and a byte other than "[").
  int unknownEscapes = 0;

 private:
  struct Cell {
    char byte = ' ';
    std::string style;
  };
  Cell& At(int row, int column) { return cells_[(row - 1) * kColumns + (column - 1)]; }
  const Cell& At(int row, int column) const { return cells_[(row - 1) * kColumns + (column - 1)]; }
  void Put(char byte);
  void Control(std::string_view sequence);

  std::array<Cell, kRows * kColumns> cells_;
  std::string style_;
  std::string pending_;  // an escape sequence not yet complete
};

// Shift-JIS bytes as readable UTF-8 (unknown bytes as \xNN).
std::string ToUtf8(std::string_view sjis);

}  // namespace ze::test
