#include "console/clock.h"

#include "control/state.h"

namespace ze {

std::int32_t delayConstant = 0;

TimeOfDay ReadClock() {
  return ThePlatform().ReadTimeOfDay();
}

namespace {

std::uint32_t UnitPasses() {
  return 5u * static_cast<std::uint32_t>(delayConstant);
}

// The units in one call: a second of them is a million on a fast machine.
void RunDelayUnits(std::int32_t count) {
  if (count > 0) ThePlatform().RunDelayLoops(UnitPasses(), static_cast<std::uint32_t>(count));
}

}  // namespace

void DelayUnit() {
  ThePlatform().RunDelayLoop(UnitPasses());
}

void CalibrateDelay() {
  std::uint8_t s = ReadClock().second;
  // Count from the read that sees the second change, so that the count
  // covers one whole clock second.
  std::uint8_t now;
  do {
    now = ReadClock().second;
  } while (now == s);
  s = now;
  while (ReadClock().second == s) {
    DelayUnit();
    ++programState.delayUnitsPerSecond;
  }
}

void WaitTenth() {
  // Whole units only: 1234 gives 123, and a count below 10 gives no wait.
  RunDelayUnits(programState.delayUnitsPerSecond / 10);
}

void WaitSecond() {
  RunDelayUnits(programState.delayUnitsPerSecond);
}

std::optional<std::int32_t> ReadNumber(std::string_view text) {
  bool negative = false;
  if (text.starts_with("-")) {
    negative = true;
    text.remove_prefix(1);
  } else if (text.starts_with("\x81\x7c")) {
    negative = true;
    text.remove_prefix(2);
  }
  // A sign alone is not a number.
  if (text.empty()) return std::nullopt;
  std::uint32_t number = 0;
  while (!text.empty()) {
    auto b = static_cast<unsigned char>(text[0]);
    std::uint32_t digit;
    if (b >= '0' && b <= '9') {
      digit = b - '0';
      text.remove_prefix(1);
    } else if (b == 0x82 && text.size() >= 2 && static_cast<unsigned char>(text[1]) >= 0x4F &&
               static_cast<unsigned char>(text[1]) <= 0x58) {
      digit = static_cast<unsigned char>(text[1]) - 0x4Fu;
      text.remove_prefix(2);
    } else {
      return std::nullopt;
    }
    number = number * 10u + digit;
  }
  // Negation wraps in 32 bits: 12 becomes 0xFFFFFFF4, which reads back as -12.
  if (negative) number = 0u - number;
  return static_cast<std::int32_t>(number);
}

void ReadDelayConstant() {
  delayConstant = kDefaultDelayConstant;
  for (const std::string& entry : ThePlatform().EnvironmentBlock()) {
    if (!entry.starts_with("MDELAY=")) continue;
    std::optional<std::int32_t> value = ReadNumber(std::string_view(entry).substr(7));
    // A negative constant would make every wait practically endless.
    if (value && *value >= 0) delayConstant = *value;
    // The first entry decides even when its value is unusable; the default then stays.
    return;
  }
}

}  // namespace ze
