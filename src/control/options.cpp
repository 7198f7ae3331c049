#include "control/options.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/clock.h"
#include "console/pointer.h"
#include "control/state.h"
#include "platform/platform.h"
#include "platform/shift_jis.h"

namespace ze {

std::string optionText;

namespace {

// The length in bytes of the character at the front of text.
std::size_t CharLength(std::string_view text) {
  return IsKeyLeadByte(static_cast<unsigned char>(text[0])) && text.size() >= 2 ? 2 : 1;
}

bool IsSeparator(std::string_view ch) {
  if (ch.size() == 1) {
    auto b = static_cast<unsigned char>(ch[0]);
    return b <= 0x20 || b == ',' || b == 0xA4;
  }
  return ch == "\x81\x40" || ch == "\x81\x41" || ch == "\x81\x43";
}

std::string_view FrontChar(std::string_view text) {
  return text.substr(0, CharLength(text));
}

// The next token of text, which loses it and the separators before it.
std::string_view TakeToken(std::string_view& text) {
  while (!text.empty() && IsSeparator(FrontChar(text))) text.remove_prefix(CharLength(text));
  std::size_t length = 0;
  while (length < text.size() && !IsSeparator(FrontChar(text.substr(length)))) {
    length += CharLength(text.substr(length));
  }
  std::string_view token = text.substr(0, length);
  text.remove_prefix(length);
  return token;
}

}  // namespace

std::string NextOptionToken() {
  std::string_view text = optionText;
  std::string token(TakeToken(text));
  optionText = std::string(text);
  return token;
}

void ParseOptions() {
  programState.colourMode = ColourMode::Background;
  programState.rowUnit = 16;
  // The tokens are taken as NextOptionToken takes them, from a view of the
  // text rather than a copy of the rest per token, which made a long command
  // line take seconds.
  std::string_view text = optionText;
  for (std::string_view rest = TakeToken(text); !rest.empty(); rest = TakeToken(text)) {
    std::size_t switchLength = 0;
    for (int chars = 0; chars < 2 && switchLength < rest.size(); ++chars) {
      switchLength += CharLength(rest.substr(switchLength));
    }
    std::string_view sw = rest.substr(0, switchLength);
    std::string_view value = rest.substr(switchLength);

    if (sw == "/L" || sw == "/l") {
      std::optional<std::int32_t> count = ReadNumber(value);
      // A negative count would make every wait practically endless.
      if (count && *count >= 0) programState.delayUnitsPerSecond = *count;
    } else if (sw == "/M" || sw == "/m") {
      if (programState.pointerMode == PointerMode::None) PointerInit();
      programState.pointerMode = PointerMode::Mouse;
      PointerSetPosition(270, 100);
    } else if (sw == "/F" || sw == "/f") {
      programState.colourMode = ColourMode::Reverse;
    } else if (sw == "/T" || sw == "/t") {
      if (programState.pointerMode == PointerMode::None) PointerInit();
      programState.rowUnit = 19;
      programState.pointerMode = PointerMode::Touch;
    }
  }
  optionText.clear();
  if (programState.pointerMode != PointerMode::None) {
    ThePlatform().SetPointerRowUnit(programState.rowUnit);
  }
}

}  // namespace ze
