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
  const std::string_view sequence = StyleSequence(style);
  // The screens' texts fit the buffer; a longer one takes the heap.
  char buffer[256];
  const std::size_t size = sequence.size() + text.size() + kReset.size();
  if (size > sizeof buffer) {
    std::string bytes(sequence);
    bytes += text;
    bytes += kReset;
    ThePlatform().WriteConsole(bytes);
    return;
  }
  sequence.copy(buffer, sequence.size());
  text.copy(buffer + sequence.size(), text.size());
  kReset.copy(buffer + sequence.size() + text.size(), kReset.size());
  ThePlatform().WriteConsole(std::string_view(buffer, size));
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
  // ESC [ row ; column H, built in place: the screens locate often.
  char bytes[32];
  char* at = bytes;
  *at++ = '\x1b';
  *at++ = '[';
  auto number = [&at](int n) {
    char digits[12];
    int count = 0;
    auto v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
      digits[count++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (n < 0) *at++ = '-';
    while (count > 0) *at++ = digits[--count];
  };
  number(row);
  *at++ = ';';
  number(column);
  *at++ = 'H';
  ThePlatform().WriteConsole(std::string_view(bytes, static_cast<std::size_t>(at - bytes)));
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
