// The clock and the game's delays. Every pause is a busy wait counted in
// DelayUnits, calibrated once per run against the clock's second (or given
// by /L), so that WaitSecond lasts about a second on any machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace ze {

extern std::int32_t delayConstant;

constexpr std::int32_t kDefaultDelayConstant = 532;

TimeOfDay ReadClock();
void DelayUnit();
void CalibrateDelay();
void WaitTenth();
void WaitSecond();

// The number rule shared by /L and MDELAY: an optional "-" or "－", then one or
// more ASCII or full-width digits and nothing else, accumulated in 32 bits.
std::optional<std::int32_t> ReadNumber(std::string_view text);

// Sets delayConstant from the first "MDELAY=" entry of the environment block.
void ReadDelayConstant();

}  // namespace ze
