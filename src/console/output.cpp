#include "console/output.h"

#include "control/state.h"
#include "platform/platform.h"

namespace ze {
namespace {

struct StyleForms {
  std::string_view background;
  std::string_view reverse;
};

// Background styles set a background colour; in Reverse mode they set the
// foreground colour with reverse video instead, for consoles without
// background colours.
constexpr StyleForms kStyles[] = {
    {"\x1b[34m", "\x1b[34m"},        // Blue
    {"\x1b[32m", "\x1b[32m"},        // Green
    {"\x1b[36m", "\x1b[36m"},        // Cyan
    {"\x1b[1;37m", "\x1b[1;37m"},    // BoldWhite
    {"\x1b[1;32m", "\x1b[1;32m"},    // BoldGreen
    {"\x1b[1;33m", "\x1b[1;33m"},    // BoldYellow
    {"\x1b[42m", "\x1b[32;7m"},      // OnGreen
    {"\x1b[1;47m", "\x1b[1;37;7m"},  // BoldOnWhite
    {"\x1b[1;41m", "\x1b[1;31;7m"},  // BoldOnRed
    {"\x1b[1;45m", "\x1b[1;35;7m"},  // BoldOnMagenta
    {"\x1b[1;42m", "\x1b[1;32;7m"},  // BoldOnGreen
    {"\x1b[1;43m", "\x1b[1;33;7m"},  // BoldOnYellow
    {"\x1b[1;46m", "\x1b[1;36;7m"},  // BoldOnCyan
    {"\x1b[7m", "\x1b[7m"},          // Inverse
};

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::string_view StyleSequence(TextStyle style) {
  const StyleForms& forms = kStyles[static_cast<int>(style)];
  return programState.colourMode == ColourMode::Reverse ? forms.reverse : forms.background;
}

void PrintText(std::string_view text) {
  ThePlatform().WriteConsole(text);
}

void PrintStyled(TextStyle style, std::string_view text) {
  std::string bytes(StyleSequence(style));
  bytes += text;
  bytes += kReset;
  ThePlatform().WriteConsole(bytes);
}

void NewLine() {
  ThePlatform().WriteConsole("\r\n");
}

void Beep() {
  ThePlatform().WriteConsole("\a");
}

void ClearScreen() {
  ThePlatform().WriteConsole("\x1b[2J");
}

void Locate(int row, int column) {
  ThePlatform().WriteConsole("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void ParkCursor() {
  Locate(24, 2);
}

void FatalError(std::string_view message) {
  PrintText(message);
  NewLine();
  Beep();
  ExitProgram(1);
}

}  // namespace ze
