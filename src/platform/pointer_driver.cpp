#include "platform/pointer_driver.h"

#include <algorithm>

namespace ze {

PointerDriver::PointerDriver(MouseDriver& mouse, SleepingDelay& delay, Machine& machine)
    : mouse_(mouse), machine_(machine) {
  delay.SetWaitEndCheck([this](SleepingDelay::Nanoseconds lasted) { WaitEnded(lasted); });
}

void PointerDriver::WaitEnded(SleepingDelay::Nanoseconds lasted) {
  if (!open_ || lasted < kPauseNs) return;
  // What arrived during the pause, read now if the machine held it back.
  machine_.PumpInput();
  mouse_.CatchUp();
}

DriverRegisters PointerDriver::Call(const DriverRegisters& in) {
  int heldBefore = heldReads_;
  std::uint8_t buttonsBefore = heldButtons_;
  machine_.EndWait();
  DriverRegisters out;
  switch (in.ah) {
    case 0:
      if (!machine_.CanReport()) {
        out.ah = 1;
        break;
      }
      mouse_.Reset();
      open_ = true;
      machine_.SetReporting(true);
      break;
    case 1:
      machine_.SetReporting(false);
      open_ = false;
      mouse_.Reset();
      break;
    case 2:
      break;
    case 3: {
      machine_.EndScreenChange();
      // A loop that reads a held button again and again would only get the
      // same answer until something arrives: it waits for that instead. Two
      // reads in a row are still answered at once (the right button, then the
      // left, within one pass of a loop).
      if (heldBefore >= 2 && !machine_.InputEnded()) WaitForNextChange();
      machine_.PumpInput();
      machine_.EndIfInputOver();
      MouseDriver::Reading reading = mouse_.Read(machine_.NowMs());
      out.ch = reading.buttons;
      out.bx = reading.vertical;
      out.dx = reading.horizontal;
      if (reading.buttons == 0 || reading.buttons != buttonsBefore) heldBefore = 0;
      heldReads_ = reading.buttons == 0 ? 0 : heldBefore + 1;
      heldButtons_ = reading.buttons;
      break;
    }
    case 4:
      mouse_.SetPosition(in.bx, in.dx);
      break;
    default:
      out.ah = 1;
      break;
  }
  return out;
}

bool PointerDriver::WaitForNextChange() {
  if (!mouse_.HasPending()) return machine_.WaitForInput(-1);
  // A pointer change held back for a moment is due soon: no longer than that.
  std::int64_t due = mouse_.MillisecondsUntilNextChange(machine_.NowMs());
  return due > 0 && machine_.WaitForInput(static_cast<int>(std::min(due, MouseDriver::kHoldMs)));
}

}  // namespace ze
