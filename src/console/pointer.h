// The game's side of the pointing-device driver: a mouse or a touch panel,
// polled like the keyboard. Positions are in driver units: 8 per text column
// horizontally, rowUnit per text row vertically.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ze {

extern bool pointerInitialised;
extern std::uint16_t pointerX;
extern std::uint16_t pointerY;
extern std::uint8_t pointerButtons;

DriverRegisters CallPointerDriver(std::uint8_t function, DriverRegisters in = {});
void PointerInit();
void PointerEnd();
void PointerSetPosition(std::uint16_t vertical, std::uint16_t horizontal);
std::uint8_t PointerRead();
bool LeftPressed();
bool RightPressed();

}  // namespace ze
