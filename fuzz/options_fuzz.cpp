// The command line and the number rule under any bytes.
//
// Input: byte 0 chooses a driver function that fails (when below 5 after
// reduction; most inputs have a working driver); the rest is the command-line
// text, which is also read as an environment block (entries split at line
// feeds) and whose every token value and every tail is read as a number.
// What must always hold:
// - NextOptionToken's tokens are the maximal runs of non-separator
//   characters, in order, each free of separators, and then it gives empty
//   tokens; a checker of the token rule written here agrees token by token;
// - after ParseOptions the settings are those the tokens give: rowUnit 16 or
//   19, pointerMode and colourMode in range, the pointer initialised at most
//   once and positioned once per /M, a count of 0 or more, and the driver
//   told its row unit when a pointer was chosen; a failing driver ends the
//   program with code 1 at the first call of that function;
// - ReadNumber gives a number exactly for the texts of the number rule, as
//   an independent checker of the rule reads them, and the same number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "console/clock.h"
#include "control/options.h"
#include "control/state.h"
#include "support/scripted_platform.h"

namespace ze {
namespace {

// The characters of a Shift-JIS text: a lead byte with the byte after it,
// every other byte alone, a lead byte at the very end alone.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < text.size() ? 2 : 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

bool IsSeparator(std::string_view c) {
  if (c.size() == 1) {
    auto b = static_cast<unsigned char>(c[0]);
    return b <= 0x20 || b == 0x2C || b == 0xA4;
  }
  return c == "\x81\x40" || c == "\x81\x41" || c == "\x81\x43";
}

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (std::string_view c : Characters(text)) {
    if (IsSeparator(c)) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

// The number rule, read character by character.
std::optional<std::int32_t> Number(std::string_view text) {
  std::vector<std::string_view> chars = Characters(text);
  std::size_t i = 0;
  bool negative = false;
  if (!chars.empty() && (chars[0] == "-" || chars[0] == "\x81\x7C")) {
    negative = true;
    i = 1;
  }
  if (i == chars.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (; i < chars.size(); ++i) {
    std::string_view c = chars[i];
    std::uint32_t digit;
    if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') {
      digit = static_cast<std::uint32_t>(c[0] - '0');
    } else if (c.size() == 2 && c[0] == '\x82' && c[1] >= '\x4F' && c[1] <= '\x58') {
      digit = static_cast<std::uint32_t>(c[1] - '\x4F');
    } else {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return static_cast<std::int32_t>(negative ? 0 - value : value);
}

void CheckNumber(std::string_view text) {
  FUZZ_CHECK(ReadNumber(text) == Number(text));
}

void CheckTokens(std::string_view text) {
  std::vector<std::string> expected = Tokens(text);
  optionText = std::string(text);
  for (const std::string& want : expected) {
    std::string token = NextOptionToken();
    FUZZ_CHECK(token == want);
    for (std::string_view c : Characters(token)) FUZZ_CHECK(!IsSeparator(c));
  }
  FUZZ_CHECK(NextOptionToken().empty());
  for (std::string_view c : Characters(optionText)) FUZZ_CHECK(IsSeparator(c));
  FUZZ_CHECK(NextOptionToken().empty());
}

// The settings the tokens give, and the driver calls they make.
struct Expected {
  ColourMode colourMode = ColourMode::Background;
  std::int32_t rowUnit = 16;
  PointerMode pointerMode = PointerMode::None;
  std::int32_t delayUnitsPerSecond = 0;
  bool countKnown = true;  // false once a negative count was given
  std::vector<std::uint8_t> driverFunctions;
};

Expected Settle(const std::vector<std::string>& tokens) {
  Expected e;
  for (const std::string& token : tokens) {
    std::vector<std::string_view> chars = Characters(token);
    std::string sw;
    for (std::size_t i = 0; i < chars.size() && i < 2; ++i) sw += chars[i];
    std::string_view value = std::string_view(token).substr(sw.size());
    if (sw == "/L" || sw == "/l") {
      if (std::optional<std::int32_t> n = Number(value)) {
        // What a negative count does is the implementation's choice, as long
        // as no wait becomes endless.
        if (*n >= 0) {
          e.delayUnitsPerSecond = *n;
        } else {
          e.countKnown = false;
        }
      }
    } else if (sw == "/M" || sw == "/m" || sw == "/T" || sw == "/t") {
      if (e.pointerMode == PointerMode::None) e.driverFunctions.push_back(0);
      if (sw == "/M" || sw == "/m") {
        e.pointerMode = PointerMode::Mouse;
        e.driverFunctions.insert(e.driverFunctions.end(), {2, 4, 2});
      } else {
        e.pointerMode = PointerMode::Touch;
        e.rowUnit = 19;
      }
    } else if (sw == "/F" || sw == "/f") {
      e.colourMode = ColourMode::Reverse;
    }
  }
  return e;
}

void CheckParse(std::string_view text, int failingFunction) {
  ScriptedPlatform platform;
  platform.failingDriverFunction = failingFunction;
  SetPlatform(&platform);
  ZeroProgramData();
  optionText = std::string(text);
  std::optional<int> exitCode;
  try {
    ParseOptions();
  } catch (const ScriptedPlatform::ExitCalled& exit) {
    exitCode = exit.code;
  }
  std::vector<DriverRegisters> calls = platform.DriverCalls();
  Expected e = Settle(Tokens(text));

  int initialisations = 0;
  for (const DriverRegisters& call : calls) initialisations += call.ah == 0;
  FUZZ_CHECK(initialisations <= 1);

  // The calls made are the expected ones, up to the first that fails.
  std::size_t failing = e.driverFunctions.size();
  for (std::size_t i = 0; i < e.driverFunctions.size(); ++i) {
    if (e.driverFunctions[i] == failingFunction) {
      failing = i;
      break;
    }
  }
  if (failing < e.driverFunctions.size()) {
    FUZZ_CHECK(exitCode == 1);
    FUZZ_CHECK(calls.size() == failing + 1);
  } else {
    FUZZ_CHECK(!exitCode);
    FUZZ_CHECK(calls.size() == e.driverFunctions.size());
  }
  for (std::size_t i = 0; i < calls.size(); ++i) FUZZ_CHECK(calls[i].ah == e.driverFunctions[i]);
  if (exitCode) {
    SetPlatform(nullptr);
    return;
  }

  FUZZ_CHECK(programState.rowUnit == 16 || programState.rowUnit == 19);
  FUZZ_CHECK(programState.rowUnit == e.rowUnit);
  FUZZ_CHECK(programState.pointerMode == e.pointerMode);
  FUZZ_CHECK(programState.colourMode == e.colourMode);
  FUZZ_CHECK(programState.delayUnitsPerSecond >= 0);
  if (e.countKnown) FUZZ_CHECK(programState.delayUnitsPerSecond == e.delayUnitsPerSecond);
  FUZZ_CHECK(platform.pointerRowUnit ==
             (e.pointerMode == PointerMode::None ? 0 : programState.rowUnit));
  SetPlatform(nullptr);
}

void CheckDelayConstant(std::string_view text) {
  ScriptedPlatform platform;
  std::string_view rest = text;
  while (true) {
    std::size_t end = rest.find('\n');
    platform.environment.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::optional<std::int32_t> expected;
  for (const std::string& entry : platform.environment) {
    if (entry.starts_with("MDELAY=")) {
      expected = Number(std::string_view(entry).substr(7));
      break;
    }
  }
  SetPlatform(&platform);
  ZeroProgramData();
  ReadDelayConstant();
  FUZZ_CHECK(delayConstant >= 0);
  if (!expected) {
    FUZZ_CHECK(delayConstant == kDefaultDelayConstant);
  } else if (*expected >= 0) {
    FUZZ_CHECK(delayConstant == *expected);
  }
  SetPlatform(nullptr);
}

}  // namespace
}  // namespace ze

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int failingFunction = data[0] % 32 < 5 ? data[0] % 32 : -1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  ze::CheckTokens(text);
  ze::CheckParse(text, failingFunction);
  ze::CheckDelayConstant(text);

  ze::CheckNumber(text);
  for (std::size_t i = 1; i < text.size() && i <= 8; ++i) ze::CheckNumber(text.substr(i));
  for (const std::string& token : ze::Tokens(text)) {
    if (token.size() > 2) ze::CheckNumber(std::string_view(token).substr(2));
  }
  return 0;
}
