// Console output: every visible effect of the game is one of these operations,
// each writing its exact bytes to the console in one piece. Texts are Shift-JIS
// bytes; their byte length is their width in columns.
#pragma once

#include <string>
#include <string_view>

namespace ze {

enum class TextStyle {
  Blue,
  Green,
  Cyan,
  BoldWhite,
  BoldGreen,
  BoldYellow,
  OnGreen,
  BoldOnWhite,
  BoldOnRed,
  BoldOnMagenta,
  BoldOnGreen,
  BoldOnYellow,
  BoldOnCyan,
  Inverse,
};

// The SGR sequence of a style in the current colourMode.
std::string_view StyleSequence(TextStyle style);

void PrintText(std::string_view text);
void PrintStyled(TextStyle style, std::string_view text);
void NewLine();
void Beep();
void ClearScreen();
void Locate(int row, int column);
void ParkCursor();
[[noreturn]] void FatalError(std::string_view message);

}  // namespace ze
