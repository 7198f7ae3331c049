/*
 * Requests go through CallPointerDriver, which ends the program when the driver reports an error,
 * so callers handle no failures. PointerInit must come first; setting, reading and ending check
 * its flag. PointerRead refreshes the shared position and buttons, and the two button tests each
 * poll the driver anew.
 */
#include "console/pointer.h"

#include "console/output.h"
#include "console/sjis.h"

namespace ze {

bool pointerInitialised = false;
std::uint16_t pointerX = 0;
std::uint16_t pointerY = 0;
std::uint8_t pointerButtons = 0;

namespace {

void RequireInitialised() {
  if (!pointerInitialised) FatalError(Sjis("｢マウス初期化｣が行われていません。"));
}

}  // namespace

DriverRegisters CallPointerDriver(std::uint8_t function, DriverRegisters in) {
  in.ah = function;
  DriverRegisters out = ThePlatform().CallPointerDriver(in);
  if (out.ah != 0) FatalError(Sjis("MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。"));
  return out;
}

void PointerInit() {
  CallPointerDriver(0);
  // Set only after the call has succeeded, since an error does not return.
  pointerInitialised = true;
}

void PointerEnd() {
  RequireInitialised();
  CallPointerDriver(1);
  pointerInitialised = false;
}

void PointerSetPosition(std::uint16_t vertical, std::uint16_t horizontal) {
  RequireInitialised();
  CallPointerDriver(2, {.al = 1});
  // bx is vertical and dx horizontal, as in PointerRead.
  CallPointerDriver(4, {.bx = vertical, .dx = horizontal});
  CallPointerDriver(2, {.al = 0});
}

std::uint8_t PointerRead() {
  RequireInitialised();
  DriverRegisters out = CallPointerDriver(3);
  pointerY = out.bx;
  pointerX = out.dx;
  pointerButtons = out.ch;
  return out.ch;
}

bool LeftPressed() {
  // Exact match: a value such as 3 counts for neither button test.
  return PointerRead() == 1;
}

bool RightPressed() {
  return PointerRead() == 2;
}

}  // namespace ze
